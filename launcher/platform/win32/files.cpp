// Windows: start-up, paths, files and the environment.
#include "../../common/bounded_read.h"
#include "../../common/paths.h"
#include "../platform.h"
#include "console.h"
#include "files.h"
#include "text.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace kestrel::platform {

namespace {

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

} // namespace

std::string parentOf(const std::string& path) {
    const auto cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool holdsFile(const std::string& dir, const char* name) {
    const DWORD attributes = attributesOf(dir + '\\' + name);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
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
    if (result == FileRead::Done) {
        const BoundedRead read = readBounded(file, limit, text);
        if (read == BoundedRead::Failed) result = FileRead::Unreadable;
        if (read == BoundedRead::TooLarge) result = FileRead::TooLarge; // grew while read
    }
    CloseHandle(file);
    if (result != FileRead::Done) text.clear();
    return result;
}

namespace {
// A file time (100 ns units since 1601) in nanoseconds since 1970.
std::int64_t fileTimeNanos(const FILETIME& t) {
    const std::int64_t ticks = std::int64_t((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    return (ticks - 116444736000000000) * 100;
}
} // namespace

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
                         fileTimeNanos(found.ftLastWriteTime)});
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

// ---- files ------------------------------------------------------------------------------------

std::FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

bool removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) != 0; }

bool renameFile(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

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

} // namespace kestrel::platform
