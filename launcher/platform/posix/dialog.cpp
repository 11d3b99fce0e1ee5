// POSIX: the warning box, an SDL2 dialog where there is a display, else a line on standard error.
#include "../platform.h"
#include "text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel::platform {

// ---- user interface ---------------------------------------------------------------------------

namespace {

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The box's own process (below) ends its whole group: itself and the process that SDL forks
// for the X11 box.
void endBoxGroup(int) { kill(0, SIGKILL); }

// SDL2 is loaded only when a dialog is due, so an ordinary start does not pay for it. The box
// is shown from a process of its own that ends with this one (however this one ends) and on
// SIGTERM: the handlers a VM installs would, copied into a plain fork, wait for VM threads that
// the copy does not have, and a box left behind would stay on screen owned by nobody.
bool showSdlWarning(const std::string& title, const char* text) {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (sdl == nullptr) return false;
    using ShowSimple = int (*)(std::uint32_t, const char*, const char*, void*);
    auto show = reinterpret_cast<ShowSimple>(dlsym(sdl, "SDL_ShowSimpleMessageBox"));
    if (show == nullptr) return false;
    constexpr std::uint32_t warningFlag = 0x20; // SDL_MESSAGEBOX_WARNING
    const std::string utf8Title = posix::toUtf8(title.c_str());
    const std::string utf8Text = posix::toUtf8(text);
    const pid_t parent = getpid();
    const pid_t box = fork();
    if (box < 0) return show(warningFlag, utf8Title.c_str(), utf8Text.c_str(), nullptr) == 0;
    if (box == 0) {
        setpgid(0, 0);
        struct sigaction end {};
        end.sa_handler = endBoxGroup;
        sigemptyset(&end.sa_mask);
        for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signal, &end, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(1);
        _exit(show(warningFlag, utf8Title.c_str(), utf8Text.c_str(), nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(box, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// An SDL2 warning dialog when a display is available, else the line on standard error.
void showWarningBox(const std::string& title, const char* text) {
    if (hasDisplay() && showSdlWarning(title, text)) return;
    std::string line = title + ": " + text;
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace kestrel::platform
