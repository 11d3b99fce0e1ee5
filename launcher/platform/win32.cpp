// The launcher's operating-system interface on Windows, 32-bit and 64-bit from the same source:
// kernel32, user32 (message boxes, DDEML) and advapi32 (registry). The core's texts are UTF-8
// here; every call into the system takes and gives UTF-16 (the wide functions), converted at this
// edge, so paths and names outside the ANSI code page stay whole. Only what the VM reads as
// ANSI text (its options) and the VM's own output are in the code page.
#include "platform.h"

#include "../paths.h"
#include "../threads.h"
#include "../trace.h"
#include "win32_console.h"
#include "win32_registry.h"
#include "win32_text.h"

#include <windows.h>
#include <ddeml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace kestrel::platform {

// ---- texts ------------------------------------------------------------------------------------

std::wstring wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::string> exactAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // A system whose ANSI code page is UTF-8 has a place for everything (and takes no flags).
    if (GetACP() == CP_UTF8) return utf8(text);
    BOOL lossy = FALSE;
    const int n =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), n, nullptr, &lossy);
    if (lossy) return std::nullopt;
    return out;
}

namespace {

std::string parentOf(const std::string& path) {
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

bool holdsFile(const std::string& dir, const char* name) {
    const DWORD attributes = attributesOf(dir + '\\' + name);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A system call that fills a UTF-16 buffer and returns the units written (or, when the buffer is
// too small, the size it needs or the buffer's size): called with a larger buffer until the text fits.
template <typename Fill>
std::optional<std::wstring> grown(Fill fill) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 65536) return std::nullopt;
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, std::size_t(n) + 1));
    }
}

} // namespace

std::optional<std::string> queryString(HKEY key, const char* name) {
    const std::wstring value = wide(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    buffer[std::min<std::size_t>(size / sizeof(wchar_t), buffer.size() - 1)] = L'\0';
    return utf8(std::wstring(buffer.data()));
}

LONG openKey(const std::string& path, REGSAM view, HKEY& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(path).c_str(), 0, KEY_READ | view, &key);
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
    using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel32 ? GetProcAddress(kernel32, "SetDllDirectoryW") : nullptr;
    if (auto setDllDirectory = reinterpret_cast<SetDllDirectoryFunction>(reinterpret_cast<void*>(found)))
        setDllDirectory(wide(self).c_str());
}

// ---- paths ------------------------------------------------------------------------------------

char pathSeparator() { return '\\'; }
char listSeparator() { return ';'; }

// GetModuleFileNameW of the process's own module, grown until the path fits.
std::string executablePath() {
    return utf8(grown([](wchar_t* buffer, DWORD size) {
                    return GetModuleFileNameW(nullptr, buffer, size);
                }).value_or(std::wstring()));
}

bool pathExists(const std::string& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> jarsIn(const std::string& folder) {
    std::vector<std::string> jars;
    WIN32_FIND_DATAW found;
    // The pattern also matches longer endings (".jarx") through short names: checked again below.
    HANDLE search = FindFirstFileW(wide(folder + "\\*.jar").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return jars;
    do {
        const std::size_t n = std::wcslen(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && n > 4 &&
            lstrcmpiW(found.cFileName + n - 4, L".jar") == 0)
            jars.push_back(folder + '\\' + utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(jars.begin(), jars.end());
    return jars;
}

bool isRegularFile(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::string userCacheDir() { return getEnv("LOCALAPPDATA").value_or(std::string()); }

bool makeDirectory(const std::string& path) {
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && isDirectory(path);
}

bool isWritableDirectory(const std::string& path) {
    if (!isDirectory(path)) return false;
    // Permissions on Windows are only known by trying: a probe file that deletes itself.
    const std::string probe = path + "\\.kestrel-probe-" + std::to_string(GetCurrentProcessId());
    HANDLE file = CreateFileW(wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

std::optional<std::uint64_t> freeSpace(const std::string& path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(wide(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

// Size, creation and last write times.
std::string fileIdentity(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return std::string();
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
        CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide(folder.path() + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        // Folders and links (reparse points) are left out.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        files.push_back({utf8(found.cFileName, std::wcslen(found.cFileName)),
                         (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                         std::int64_t((std::uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                      found.ftLastWriteTime.dwLowDateTime)});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

bool touchFile(const CheckedFolder& folder, const std::string& name) {
    if (!folder.isOpen() || name.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
    HANDLE file = CreateFileW(wide(folder.path() + "\\" + name).c_str(), FILE_WRITE_ATTRIBUTES,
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

// MessageBoxW of style 0x10030: a warning icon, brought to the foreground.
void showWarningBox(const std::string& title, const char* text) {
    MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

std::string fromUtf8(const char* text) { return text; }

// ---- environment ------------------------------------------------------------------------------

std::optional<std::string> getEnv(const char* name) {
    const std::wstring key = wide(name);
    std::vector<wchar_t> buffer(2048);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string(); // set, but empty
        }
        if (n < buffer.size()) return utf8(buffer.data(), n);
        buffer.resize(n + 1); // n is the size needed, terminator included
    }
}

void setEnv(const char* name, const std::string& value) {
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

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
            if (openKey(keyPath, view, key) != ERROR_SUCCESS) continue;
            registered = true;
            const std::optional<std::string> version = queryString(key, "CurrentVersion");
            RegCloseKey(key);
            if (!version) {
                traceRuntimeCandidate("registry", keyPath, "no CurrentVersion");
                continue;
            }
            const std::string versionKey = std::string(keyPath) + '\\' + *version;
            if (openKey(versionKey, view, key) != ERROR_SUCCESS) {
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
    const std::wstring file = wide(jvmDir + "\\jvm.dll");
    const std::optional<std::wstring> full = grown([&file](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(file.c_str(), size, buffer, nullptr);
    });
    if (!full || !holdsFile(parentOf(utf8(*full)), "jvm.dll")) return nullptr;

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
    // The library's own imports are looked for in its folder first. A path the ANSI code page
    // cannot hold is loaded by its short form where the volume has one: a VM that reads its own
    // module name with the ANSI function then still finds its runtime's folders.
    std::wstring load = *full;
    if (!exactAnsi(load))
        if (auto shortForm = shortPath(load); shortForm && exactAnsi(*shortForm)) load = *shortForm;
    return reinterpret_cast<void*>(LoadLibraryExW(load.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

int imageBits(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(openFile(path, "rb"), &std::fclose);
    if (!in) return 0;
    unsigned char dos[64];
    if (std::fread(dos, 1, sizeof dos, in.get()) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z') return 0;
    const std::uint32_t pe =
        dos[0x3C] | (dos[0x3D] << 8) | (dos[0x3E] << 16) | (static_cast<std::uint32_t>(dos[0x3F]) << 24);
    unsigned char header[6];
    if (std::fseek(in.get(), static_cast<long>(pe), SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, in.get()) != sizeof header)
        return 0;
    if (std::memcmp(header, "PE\0\0", 4) != 0) return 0;
    switch (header[4] | (header[5] << 8)) {
        case IMAGE_FILE_MACHINE_I386: return 32;
        case IMAGE_FILE_MACHINE_AMD64: return 64;
        case 0xAA64 /* IMAGE_FILE_MACHINE_ARM64 */: return 64;
        default: return 0;
    }
}

std::optional<WidthMismatch> vmWidthMismatch(const std::string& jvmDir) {
    const int own = static_cast<int>(sizeof(void*) * 8);
    const std::string library = jvmDir + "\\jvm.dll";
    const int found = imageBits(library);
    if (found == 0 || found == own) return std::nullopt;
    return WidthMismatch{library, found, own};
}

std::string libraryPath(void* library) {
    const auto module = static_cast<HMODULE>(library);
    const std::optional<std::wstring> path =
        grown([module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
    return path ? utf8(*path) : "?";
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

// The core's texts are UTF-8, so these are UTF-8 conversions; UTF-16 counts as wchar_t here.
std::size_t textToUtf16(const char* text, std::size_t length, char16_t* out, std::size_t capacity) {
    const std::wstring all = wide(std::string(text, length));
    if (out != nullptr) std::memcpy(out, all.data(), std::min(capacity, all.size()) * sizeof(wchar_t));
    return all.size();
}

std::size_t utf16ToText(const char16_t* text, std::size_t length, char* out, std::size_t capacity) {
    const std::string all = utf8(reinterpret_cast<const wchar_t*>(text), length);
    if (out != nullptr) std::memcpy(out, all.data(), std::min(capacity, all.size()));
    return all.size();
}

// ---- texts of the VM ----------------------------------------------------------------------------

namespace {

// KESTREL_NO_SHORT_NAMES set: every short-name lookup fails, as on a volume that keeps none.
bool shortNamesOff() { return GetEnvironmentVariableW(L"KESTREL_NO_SHORT_NAMES", nullptr, 0) != 0; }

} // namespace

std::optional<std::wstring> shortPath(const std::wstring& path) {
    if (shortNamesOff()) return std::nullopt;
    return grown(
        [&path](wchar_t* buffer, DWORD size) { return GetShortPathNameW(path.c_str(), buffer, size); });
}

std::optional<std::string> vmPath(const std::string& path) {
    const std::wstring full = wide(path);
    if (auto ansi = exactAnsi(full)) return ansi;
    // The short form of the longest leading part that exists, then the rest as it is where the
    // code page holds it: what is not made yet has no short name.
    for (std::size_t cut = full.size(); cut != std::wstring::npos && cut > 0;
         cut = full.find_last_of(L'\\', cut - 1)) {
        const std::wstring head = full.substr(0, cut);
        if (GetFileAttributesW(head.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        const std::optional<std::wstring> shortForm = shortPath(head);
        const std::optional<std::string> headAnsi = shortForm ? exactAnsi(*shortForm) : std::nullopt;
        const std::optional<std::string> rest = exactAnsi(full.substr(cut));
        if (!headAnsi || !rest) return std::nullopt;
        return *headAnsi + *rest;
    }
    return std::nullopt;
}

std::string fromVmText(const std::string& text) {
    if (text.empty()) return text;
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return std::string();
    std::wstring units(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, units.data(), n);
    return utf8(units);
}

// ---- files ------------------------------------------------------------------------------------

std::FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

bool removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

bool renameFile(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// ---- single instance and forwarding -----------------------------------------------------------

InstanceLock acquireInstanceLock(const std::string& name) {
    // The handle is never closed: the name stays taken until this process ends.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, wide(name).c_str());
    if (GetLastError() == ERROR_ALREADY_EXISTS) return InstanceLock::HeldElsewhere;
    return mutex ? InstanceLock::Acquired : InstanceLock::Failed;
}

namespace {

// DDE server state; written by the server thread before the service is registered, read only by
// its callback, which runs on the same thread.
const wchar_t* const commandLineText = L"COMMAND_LINE";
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

// A poked command line in the core's text (UTF-8), up to and with its terminator when it has one.
// Ours arrive as UTF-16 (CF_UNICODETEXT); a peer that pokes CF_TEXT sends the ANSI code page.
std::string pokedText(UINT format, const std::vector<char>& block) {
    if (format == CF_UNICODETEXT) {
        std::wstring units(block.size() / sizeof(wchar_t), L'\0');
        std::memcpy(units.data(), block.data(), units.size() * sizeof(wchar_t));
        const std::size_t end = units.find(L'\0');
        std::string text = utf8(units.data(), end == std::wstring::npos ? units.size() : end);
        if (end != std::wstring::npos) text += '\0';
        return text;
    }
    const auto end = std::find(block.begin(), block.end(), '\0');
    std::string text = fromVmText(std::string(block.begin(), end));
    if (end != block.end()) text += '\0';
    return text;
}

HDDEDATA CALLBACK ddeServerCallback(UINT type, UINT format, HCONV /*conversation*/, HSZ topic, HSZ item,
                                    HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    switch (type) {
        case XTYP_CONNECT: return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(isCommandLine(topic)));
        case XTYP_REQUEST: return isCommandLine(topic) && isCommandLine(item) ? processIdData : nullptr;
        case XTYP_POKE:
            if (isCommandLine(topic) && isCommandLine(item) && data) {
                const DWORD size = DdeGetData(data, nullptr, 0, 0);
                std::vector<char> block(size);
                const DWORD got = size ? DdeGetData(data, reinterpret_cast<BYTE*>(block.data()), size, 0) : 0;
                block.resize(got);
                const std::string text = pokedText(format, block);
                if (!forwardReceiver(text.data(), text.size()))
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
    if (DdeInitializeW(&serverInstance, ddeServerCallback, serverFlags, 0) == DMLERR_NO_ERROR) {
        HSZ service = DdeCreateStringHandleW(serverInstance, wide(name).c_str(), CP_WINUNICODE);
        commandLineTopic = DdeCreateStringHandleW(serverInstance, commandLineText, CP_WINUNICODE);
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
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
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
    if (DdeInitializeW(&instance, ddeClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return false;
    HSZ service = DdeCreateStringHandleW(instance, wide(name).c_str(), CP_WINUNICODE);
    HSZ topic = DdeCreateStringHandleW(instance, commandLineText, CP_WINUNICODE);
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
    // The command line travels as UTF-16 in the same framing: lines ended by L'\n', then L'\0'.
    std::wstring units = wide(std::string(payload, size));
    DWORD result = 0;
    const HDDEDATA poked = DdeClientTransaction(
        reinterpret_cast<BYTE*>(units.data()), static_cast<DWORD>(units.size() * sizeof(wchar_t)),
        conversation, topic, CF_UNICODETEXT, XTYP_POKE, transactionTimeout, &result);
    if (conversation) DdeDisconnect(conversation);
    DdeUninitialize(instance);
    return poked != nullptr;
}

bool runDetached(const std::vector<std::string>&, std::intptr_t, void (*)(bool)) { return false; }

std::uint32_t currentProcessId() { return GetCurrentProcessId(); }

} // namespace kestrel::platform
