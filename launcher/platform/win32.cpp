// The launcher's operating-system interface on Windows, 32-bit and 64-bit from the same source:
// kernel32, user32 (message boxes, DDEML) and advapi32 (registry).
#include "platform.h"

#include "../paths.h"
#include "../threads.h"
#include "../trace.h"
#include "win32_console.h"
#include "win32_registry.h"

#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <fstream>
#include <vector>

namespace kestrel::platform {

namespace {

std::string parentOf(const std::string& path) {
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool holdsFile(const std::string& dir, const char* name) {
    const DWORD attributes = GetFileAttributesA((dir + '\\' + name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::optional<std::string> queryString(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::vector<char> buffer(size + 1, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    buffer[size] = '\0';
    return std::string(buffer.data());
}

// ---- start-up ---------------------------------------------------------------------------------

void initialize() {
    // A GUI program started from a console: the trace and the VM's messages go to that console.
    attachParentConsole();

    // The executable's own folder takes the working folder's place in the library search of the
    // whole process: whoever starts the program chooses the working folder, and a DLL planted
    // there would otherwise be found before PATH. (An empty text does the same on Windows, not
    // under Wine; the executable's folder is searched first anyway.) Present from Windows XP SP1
    // on: looked up so that older systems still start. A root keeps its separator: "C:" alone
    // would be C's working folder.
    const std::string dir = parentOf(executablePath());
    const std::string self = dir.empty() ? dir : selfContainedDir(dir, '\\');
    using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCSTR);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel32 ? GetProcAddress(kernel32, "SetDllDirectoryA") : nullptr;
    if (auto setDllDirectory = reinterpret_cast<SetDllDirectoryFunction>(reinterpret_cast<void*>(found)))
        setDllDirectory(self.c_str());
}

// ---- paths ------------------------------------------------------------------------------------

char pathSeparator() { return '\\'; }
char listSeparator() { return ';'; }

// GetModuleFileNameA of the process's own module, grown until the path fits.
std::string executablePath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return std::string(buffer.data(), n);
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool pathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> jarsIn(const std::string& folder) {
    std::vector<std::string> jars;
    WIN32_FIND_DATAA found;
    // The pattern also matches longer endings (".jarx") through short names: checked again below.
    HANDLE search = FindFirstFileA((folder + "\\*.jar").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return jars;
    do {
        const std::size_t n = std::strlen(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && n > 4 &&
            lstrcmpiA(found.cFileName + n - 4, ".jar") == 0)
            jars.push_back(folder + '\\' + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(jars.begin(), jars.end());
    return jars;
}

bool isRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::string userCacheDir() {
    const char* local = std::getenv("LOCALAPPDATA");
    return local != nullptr ? std::string(local) : std::string();
}

bool makeDirectory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && isDirectory(path);
}

bool isWritableDirectory(const std::string& path) {
    if (!isDirectory(path)) return false;
    // Permissions on Windows are only known by trying: a probe file that deletes itself.
    const std::string probe = path + "\\.kestrel-probe-" + std::to_string(GetCurrentProcessId());
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::optional<std::uint64_t> freeSpace(const std::string& path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(path.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

// Size, creation and last write times.
std::string fileIdentity(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::string();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::string();
    char text[128];
    std::snprintf(text, sizeof text, "%lu:%lu:%lu:%lu:%lu:%lu",
                  static_cast<unsigned long>(data.nFileSizeHigh),
                  static_cast<unsigned long>(data.nFileSizeLow),
                  static_cast<unsigned long>(data.ftCreationTime.dwHighDateTime),
                  static_cast<unsigned long>(data.ftCreationTime.dwLowDateTime),
                  static_cast<unsigned long>(data.ftLastWriteTime.dwHighDateTime),
                  static_cast<unsigned long>(data.ftLastWriteTime.dwLowDateTime));
    return text;
}

FileRead readRegularFile(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileRead::Missing;
        return isDirectory(path) ? FileRead::NotRegular : FileRead::Unreadable;
    }
    // A disk file only: a console, a pipe or a device (CON, NUL, COM1) is not read.
    BY_HANDLE_FILE_INFORMATION info{};
    FileRead result = FileRead::Done;
    if (GetFileType(file) != FILE_TYPE_DISK)
        result = FileRead::NotRegular;
    else if (!GetFileInformationByHandle(file, &info))
        result = FileRead::Unreadable;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        result = FileRead::NotRegular;
    else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > limit)
        result = FileRead::TooLarge;
    char buffer[16384];
    while (result == FileRead::Done) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) result = FileRead::Unreadable;
        if (result != FileRead::Done || n == 0) break;
        if (text.size() + n > limit) result = FileRead::TooLarge; // grew while read
        text.append(buffer, n);
    }
    CloseHandle(file);
    if (result != FileRead::Done) text.clear();
    return result;
}

std::vector<FolderFile> listFiles(const CheckedFolder& folder) {
    std::vector<FolderFile> files;
    if (!folder.isOpen()) return files;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder.path() + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        // Folders and links (reparse points) are left out.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        files.push_back({found.cFileName, (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                         std::int64_t((std::uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                      found.ftLastWriteTime.dwLowDateTime)});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

bool touchFile(const CheckedFolder& folder, const std::string& name) {
    if (!folder.isOpen() || name.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
    HANDLE file = CreateFileA((folder.path() + "\\" + name).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const bool done = GetFileInformationByHandle(file, &info) &&
                      !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                      SetFileTime(file, nullptr, nullptr, &now);
    CloseHandle(file);
    return done;
}

// ---- resources --------------------------------------------------------------------------------

// The RCDATA entries of the executable's resources.
std::optional<std::span<unsigned char>> findResource(const char* name) {
    HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!found) return std::nullopt;
    const DWORD length = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return std::nullopt;

    // The build marks the resource section writable, so the texts can be edited in place. An
    // image whose section is read-only gets copy-on-write pages instead of a fault.
    MEMORY_BASIC_INFORMATION info{};
    if (length != 0 && VirtualQuery(bytes, &info, sizeof info) == sizeof info) {
        const DWORD writable =
            PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        if (!(info.Protect & writable)) {
            DWORD old = 0;
            if (!VirtualProtect(bytes, length, PAGE_WRITECOPY, &old)) return std::nullopt;
        }
    }
    return std::span(static_cast<unsigned char*>(bytes), length);
}

void releaseResourcePages(const unsigned char*, std::size_t) {
    // The resources are part of the mapped image; the system pages them as it needs.
}

// ---- user interface ---------------------------------------------------------------------------

// MessageBoxA of style 0x10030: a warning icon, brought to the foreground.
void showWarningBox(const std::string& title, const char* text) {
    MessageBoxA(nullptr, text, title.c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// Code page 932 (Shift-JIS) bytes, passed to the ANSI message box unchanged.
const char* const textCreateVmFailed =
    "JavaVM \202\360\215\354\220\254\202\305\202\253\202\334\202\271\202\361\202\305\202\265"
    "\202\275\201B";
const char* const textClassLoaderMissing =
    "ClassLoader \202\252\214\251\202\302\202\251\202\350\202\334\202\271\202\361\201B";
const char* const textMainClassLoadFailed =
    "\203\201\203C\203\223\203N\203\211\203X\202\314\203\215\201[\203h\202\311\216\270\224s"
    "\202\265\202\334\202\265\202\275\201B\r\n";
const char* const textMainMissing =
    "main \202\252\216\300\221\225\202\263\202\352\202\304\202\242\202\334\202\271\202\361\201B";

// ---- environment ------------------------------------------------------------------------------

std::optional<std::string> getEnv(const char* name) {
    std::vector<char> buffer(2048);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string(); // set, but empty
        }
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(n + 1); // n is the size needed, terminator included
    }
}

void setEnv(const char* name, const std::string& value) { SetEnvironmentVariableA(name, value.c_str()); }

// ---- Java runtime -----------------------------------------------------------------------------

// The client VM, as the runtimes of old shipped it; recent 32-bit runtimes often have only a
// server VM, and 64-bit runtimes never had another: it is taken when the client folder holds no
// jvm.dll.
std::string sideBySideJvmDir(const std::string& root) {
    const std::string client = root + "\\bin\\client";
    const std::string server = root + "\\bin\\server";
    if (!holdsFile(client, "jvm.dll") && holdsFile(server, "jvm.dll")) return server;
    return client;
}

// The JavaSoft keys (each key's CurrentVersion entry), then the vendors' keys, then JAVA_HOME.
InstalledRuntime findInstalledRuntime(RuntimeCheck check) {
    // Runtimes before 9 register under "Java Runtime Environment"; 9 and later under "JRE" (and a
    // JDK under "JDK"). Each key names its current version; the first key whose runtime is
    // usable and accepted wins.
    static const char* const keys[] = {
        "SOFTWARE\\JavaSoft\\Java Runtime Environment",
        "SOFTWARE\\JavaSoft\\JRE",
        "SOFTWARE\\JavaSoft\\JDK",
    };
    // A 64-bit program reads the registry's 64-bit view, where 64-bit runtimes register, then the
    // 32-bit one, as a 32-bit program does (a runtime found there has the other width, which the
    // launch then reports as such). A 32-bit program reads its own view alone.
    const std::vector<REGSAM> views =
        sizeof(void*) == 8 ? std::vector<REGSAM>{KEY_WOW64_64KEY, KEY_WOW64_32KEY} : std::vector<REGSAM>{0};
    bool registered = false;
    for (REGSAM view : views) {
        for (const char* keyPath : keys) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
                continue;
            registered = true;
            const std::optional<std::string> version = queryString(key, "CurrentVersion");
            RegCloseKey(key);
            if (!version) {
                traceRuntimeCandidate("registry", keyPath, "no CurrentVersion");
                continue;
            }
            const std::string versionKey = std::string(keyPath) + '\\' + *version;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, versionKey.c_str(), 0, KEY_READ | view, &key) !=
                ERROR_SUCCESS) {
                traceRuntimeCandidate("registry", versionKey, "key not readable");
                continue;
            }
            const std::optional<std::string> runtimeLib = queryString(key, "RuntimeLib");
            const std::optional<std::string> home = runtimeLib ? queryString(key, "JavaHome") : std::nullopt;
            RegCloseKey(key);
            if (!runtimeLib) {
                traceRuntimeCandidate("registry", versionKey, "no RuntimeLib");
                continue;
            }
            const std::string homeText = home.value_or("");
            if (const std::string refused = check("registry", homeText); !refused.empty()) {
                traceRuntimeCandidate("registry", versionKey + " -> " + homeText, refused.c_str());
                continue;
            }
            if (!home) {
                // The VM library is known, the runtime's folder is not: the list options stay empty.
                traceRuntimeCandidate("registry", versionKey, "no JavaHome");
                return {parentOf(*runtimeLib), std::nullopt};
            }
            traceRuntimeCandidate("registry", versionKey + " -> " + *home, nullptr);
            return {parentOf(*runtimeLib), home};
        }
    }
    // Today's runtime builds register under their vendor's key instead.
    if (InstalledRuntime vendor = findVendorRuntime(check); vendor.javaHome) return vendor;
    // Some write no registry keys at all: JAVA_HOME.
    if (!registered) traceRuntimeCandidate("registry", "HKLM\\SOFTWARE\\JavaSoft", "no runtime registered");
    std::string home = getEnv("JAVA_HOME").value_or("");
    if (home.empty()) return {};
    while (home.size() > 1 && (home.back() == '\\' || home.back() == '/')) home.pop_back();
    if (const std::string refused = check("JAVA_HOME", home); !refused.empty()) {
        traceRuntimeCandidate("JAVA_HOME", home, refused.c_str());
        return {};
    }
    traceRuntimeCandidate("JAVA_HOME", home, nullptr);
    return {sideBySideJvmDir(home), home};
}

void* loadJvmLibrary(const std::string& jvmDir) {
    // By full path only: a plain name is searched for in the working folder too. No runtime
    // found means no VM library, never whatever jvm.dll the search would turn up.
    if (jvmDir.empty()) return nullptr;
    const std::string file = jvmDir + "\\jvm.dll";
    std::vector<char> full(MAX_PATH);
    DWORD n = GetFullPathNameA(file.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFullPathNameA(file.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size() || !holdsFile(parentOf(full.data()), "jvm.dll")) return nullptr;

    // The runtime's own bin folder follows jvmDir in PATH: the VM's libraries load the C runtime
    // DLLs that the runtime ships there.
    const std::string bin = parentOf(jvmDir);
    const std::optional<std::string> path = getEnv("PATH");
    if (path && !bin.empty() && isDirectory(bin)) {
        const std::string head = jvmDir + ';';
        if (path->compare(0, head.size(), head) == 0)
            setEnv("PATH", head + bin + ';' + path->substr(head.size()));
        else
            setEnv("PATH", bin + ';' + *path);
    }
    // The library's own imports are looked for in its folder first.
    return reinterpret_cast<void*>(LoadLibraryExA(full.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

int imageBits(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char dos[64];
    if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return 0;
    const std::uint32_t pe =
        dos[0x3C] | (dos[0x3D] << 8) | (dos[0x3E] << 16) | (static_cast<std::uint32_t>(dos[0x3F]) << 24);
    unsigned char header[6];
    if (!in.seekg(pe) || !in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
    if (std::memcmp(header, "PE\0\0", 4) != 0) return 0;
    switch (header[4] | (header[5] << 8)) {
        case IMAGE_FILE_MACHINE_I386: return 32;
        case IMAGE_FILE_MACHINE_AMD64: return 64;
        case 0xAA64 /* IMAGE_FILE_MACHINE_ARM64 */: return 64;
        default: return 0;
    }
}

std::string vmWidthMismatch(const std::string& jvmDir) {
    const int own = static_cast<int>(sizeof(void*) * 8);
    const std::string library = jvmDir + "\\jvm.dll";
    const int found = imageBits(library);
    if (found == 0 || found == own) return std::string();
    // "Java ランタイムのビット数が合いません。" LIBRARY " は " N " ビット版ですが、このプログラムは "
    // M " ビット版です。" M " ビット版の Java ランタイムを使ってください。" (code page 932)
    const std::string ownText = std::to_string(own);
    return "Java \203\211\203\223\203^\203C\203\200\202\314\203r\203b\203g\220\224\202\252"
           "\215\207\202\242\202\334\202\271\202\361\201B\r\n" +
           library + " \202\315 " + std::to_string(found) +
           " \203r\203b\203g\224\305\202\305\202\267\202\252\201A\202\261\202\314\203v\203\215\203O"
           "\203\211\203\200\202\315 " +
           ownText + " \203r\203b\203g\224\305\202\305\202\267\201B\r\n" + ownText +
           " \203r\203b\203g\224\305\202\314 Java \203\211\203\223\203^\203C\203\200\202\360\216g"
           "\202\301\202\304\202\255\202\276\202\263\202\242\201B";
}

std::string libraryPath(void* library) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(library), buffer.data(),
                                           static_cast<DWORD>(buffer.size()));
        if (n == 0) return "?";
        if (n < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// ---- output while the VM is created -------------------------------------------------------------

namespace {

// The standard output and error handles are one pipe while a capture runs; a thread drains it.
// The VM's Java side takes that handle as its System.out and System.err for good, so the pipe
// stays: once the capture ends, the thread passes what arrives on to the real standard error. The end is marked in the pipe
// itself, so that everything written before it is held, whichever thread wrote it.
struct OutputCapture {
    HANDLE originalOut = nullptr;
    HANDLE original = nullptr; // standard error
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    HANDLE ended = nullptr; // set by the thread once it has read the end mark
    bool active = false;
    std::string text;
};
// Never destroyed: its thread runs for the life of the process and may still write to it during exit.
OutputCapture& capture = *new OutputCapture;
const char endMark[] = "\x01\x02kestrel: end of the VM's start\x02\x01";
constexpr std::size_t captureLimit = 1u << 20;

void writeHandle(HANDLE to, const char* data, std::size_t size) {
    while (size > 0 && to != nullptr && to != INVALID_HANDLE_VALUE) {
        DWORD n = 0;
        if (!WriteFile(to, data, static_cast<DWORD>(size), &n, nullptr) || n == 0) return;
        data += n;
        size -= n;
    }
}

void drainCapture() {
    const std::size_t markSize = sizeof endMark - 1;
    bool holding = true;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(capture.read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        if (!holding) {
            writeHandle(capture.original, buffer, n);
            continue;
        }
        capture.text.append(buffer, n);
        const std::size_t mark = capture.text.find(endMark);
        if (mark != std::string::npos) {
            const std::string after = capture.text.substr(mark + markSize);
            capture.text.resize(mark);
            holding = false;
            SetEvent(capture.ended);
            writeHandle(capture.original, after.data(), after.size());
        } else if (capture.text.size() > captureLimit) {
            // Keep the tail, where a mark cut in two would be.
            const std::size_t keep = markSize;
            writeHandle(capture.original, capture.text.data(), capture.text.size() - keep);
            capture.text.erase(0, capture.text.size() - keep);
        }
    }
}

} // namespace

void beginOutputCapture() {
    if (capture.active) return;
    capture.originalOut = GetStdHandle(STD_OUTPUT_HANDLE);
    capture.original = GetStdHandle(STD_ERROR_HANDLE);
    capture.ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (capture.ended == nullptr) return;
    if (!CreatePipe(&capture.read, &capture.write, nullptr, 0)) {
        CloseHandle(capture.ended);
        return;
    }
    if (!startDetached(drainCapture)) { // it runs for the life of the process
        CloseHandle(capture.read);
        CloseHandle(capture.write);
        CloseHandle(capture.ended);
        return;
    }
    SetStdHandle(STD_OUTPUT_HANDLE, capture.write);
    SetStdHandle(STD_ERROR_HANDLE, capture.write);
    capture.active = true;
}

std::string endOutputCapture() {
    if (!capture.active) return std::string();
    capture.active = false;
    SetStdHandle(STD_OUTPUT_HANDLE, capture.originalOut);
    SetStdHandle(STD_ERROR_HANDLE, capture.original);
    writeHandle(capture.write, endMark, sizeof endMark - 1);
    // A bound only against a reader that cannot run; it reads as fast as the pipe fills.
    if (WaitForSingleObject(capture.ended, 10000) != WAIT_OBJECT_0) return std::string();
    std::string text;
    text.swap(capture.text);
    return text;
}

void writeStandardError(const char* data, std::size_t size) {
    writeHandle(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

bool writeVmFileStream(std::FILE*, const char*, std::size_t) {
    // The VM's streams belong to its own C library: one of them cannot be written from here.
    return false;
}

// ---- character sets ---------------------------------------------------------------------------

std::size_t ansiToUtf16(const char* text, std::size_t length, char16_t* out, std::size_t capacity) {
    if (length == 0) return 0;
    const int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0 || !out || capacity == 0) return n > 0 ? static_cast<std::size_t>(n) : 0;
    if (capacity >= static_cast<std::size_t>(n)) {
        MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), reinterpret_cast<wchar_t*>(out), n);
    } else {
        std::vector<wchar_t> all(n);
        MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), all.data(), n);
        std::memcpy(out, all.data(), capacity * sizeof(wchar_t));
    }
    return static_cast<std::size_t>(n);
}

std::size_t utf16ToAnsi(const char16_t* text, std::size_t length, char* out, std::size_t capacity) {
    if (length == 0) return 0;
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    const int n =
        WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0 || !out || capacity == 0) return n > 0 ? static_cast<std::size_t>(n) : 0;
    if (capacity >= static_cast<std::size_t>(n)) {
        WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), out, n, nullptr, nullptr);
    } else {
        std::vector<char> all(n);
        WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(length), all.data(), n, nullptr, nullptr);
        std::memcpy(out, all.data(), capacity);
    }
    return static_cast<std::size_t>(n);
}

// ---- single instance and forwarding -----------------------------------------------------------

InstanceLock acquireInstanceLock(const std::string& name) {
    // The handle is never closed: the name stays taken until this process ends.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS) return InstanceLock::HeldElsewhere;
    return mutex ? InstanceLock::Acquired : InstanceLock::Failed;
}

namespace {

// DDE server state; written by the server thread before the service is registered, read only by
// its callback, which runs on the same thread.
const char* const commandLineText = "COMMAND_LINE";
constexpr DWORD serverFlags =
    CBF_SKIP_ALLNOTIFICATIONS | CBF_FAIL_EXECUTES | CBF_FAIL_ADVISES | CBF_FAIL_SELFCONNECTIONS; // 0x3CD000
constexpr DWORD transactionTimeout = 500;                                                        // ms

DWORD serverInstance = 0;
HSZ commandLineTopic = nullptr;
HDDEDATA processIdData = nullptr;
DWORD serverProcessId = 0;
ForwardReceiver forwardReceiver = nullptr;

// Whether a string handle of a transaction names "COMMAND_LINE". DdeCmpStringHandles gives what
// comparing the handles gives on Windows, and stays right where the system re-creates the
// string's atom under another value between conversations.
bool isCommandLine(HSZ handle) { return handle && DdeCmpStringHandles(handle, commandLineTopic) == 0; }

HDDEDATA CALLBACK ddeServerCallback(UINT type, UINT /*format*/, HCONV /*conversation*/, HSZ topic, HSZ item,
                                    HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    switch (type) {
        case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(isCommandLine(topic)));
        case XTYP_REQUEST: return isCommandLine(topic) && isCommandLine(item) ? processIdData : nullptr;
        case XTYP_POKE:
            if (isCommandLine(topic) && isCommandLine(item) && data) {
                const DWORD size = DdeGetData(data, nullptr, 0, 0);
                std::vector<char> block(size);
                const DWORD got = size ? DdeGetData(data, reinterpret_cast<BYTE*>(block.data()), size, 0) : 0;
                if (!forwardReceiver(block.data(), got))
                    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FBUSY));
            }
            return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
        default: return nullptr;
    }
}

HDDEDATA CALLBACK ddeClientCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

// The DDE instance belongs to the thread that made it: its callback runs in this message loop.
void serveDde(const std::string& name) {
    if (DdeInitializeA(&serverInstance, ddeServerCallback, serverFlags, 0) == DMLERR_NO_ERROR) {
        HSZ service = DdeCreateStringHandleA(serverInstance, name.c_str(), CP_WINANSI);
        commandLineTopic = DdeCreateStringHandleA(serverInstance, commandLineText, CP_WINANSI);
        serverProcessId = GetCurrentProcessId();
        const unsigned char id[4] = {
            static_cast<unsigned char>(serverProcessId),
            static_cast<unsigned char>(serverProcessId >> 8),
            static_cast<unsigned char>(serverProcessId >> 16),
            static_cast<unsigned char>(serverProcessId >> 24),
        };
        processIdData = DdeCreateDataHandle(serverInstance, const_cast<unsigned char*>(id), 4, 0,
                                            commandLineTopic, CF_TEXT, HDATA_APPOWNED);
        DdeNameService(serverInstance, service, nullptr, DNS_REGISTER);

        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        DdeUninitialize(serverInstance);
    }
}

} // namespace

bool startForwardServer(const std::string& name, ForwardReceiver received) {
    forwardReceiver = received;
    return startDetached([name] { serveDde(name); });
}

bool forwardToRunningInstance(const std::string& name, const char* payload, std::size_t size) {
    DWORD instance = 0;
    if (DdeInitializeA(&instance, ddeClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return false;
    HSZ service = DdeCreateStringHandleA(instance, name.c_str(), CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(instance, commandLineText, CP_WINANSI);
    HCONV conversation = DdeConnect(instance, service, topic, nullptr);

    HDDEDATA answer = DdeClientTransaction(nullptr, 0, conversation, topic, CF_TEXT, XTYP_REQUEST,
                                           transactionTimeout, nullptr);
    if (answer && DdeGetData(answer, nullptr, 0, 0) == 4) {
        unsigned char id[4];
        DdeGetData(answer, id, 4, 0);
        const DWORD processId = id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<DWORD>(id[3]) << 24);
        // Present from Windows 2000 on: looked up so that older systems still start.
        if (HMODULE user32 = LoadLibraryA("user32.dll")) {
            using AllowFunction = BOOL(WINAPI*)(DWORD);
            if (auto allow = reinterpret_cast<AllowFunction>(
                    reinterpret_cast<void*>(GetProcAddress(user32, "AllowSetForegroundWindow"))))
                allow(processId);
            FreeLibrary(user32);
        }
    }
    DWORD result = 0;
    const HDDEDATA poked =
        DdeClientTransaction(reinterpret_cast<BYTE*>(const_cast<char*>(payload)), static_cast<DWORD>(size),
                             conversation, topic, CF_TEXT, XTYP_POKE, transactionTimeout, &result);
    if (conversation) DdeDisconnect(conversation);
    DdeUninitialize(instance);
    return poked != nullptr;
}

bool runDetached(const std::vector<std::string>&, std::intptr_t, void (*)(bool)) { return false; }

std::uint32_t currentProcessId() { return GetCurrentProcessId(); }

} // namespace kestrel::platform
