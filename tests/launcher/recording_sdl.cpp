// Stands in for the SDL2 library in launcher tests: SDL_ShowSimpleMessageBox writes its flags,
// title and text (the bytes it was given) to the file named by RECORDING_SDL_LOG, as if the user
// had closed the dialog at once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int
SDL_ShowSimpleMessageBox(std::uint32_t flags, const char* title, const char* message, void*) {
    const char* path = std::getenv("RECORDING_SDL_LOG");
    if (path == nullptr) return -1;
    std::FILE* f = std::fopen(path, "ab");
    if (f == nullptr) return -1;
    std::fprintf(f, "flags=0x%x\ntitle=%s\ntext=%s\n", unsigned(flags), title, message);
    std::fclose(f);
    return 0;
}
