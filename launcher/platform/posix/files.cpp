// POSIX: paths, files, the environment and the texts of the VM.
#include "../../common/bounded_read.h"
#include "../platform.h"
#include "trust.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kestrel::platform {

// Puts the launcher's file and environment questions to the system and turns each failure into a
// plain value: false, an empty string or list, an empty optional or a FileRead code. Functions
// that take a path look it up afresh on each call, while listFiles and touchFile work through the
// descriptor of a CheckedFolder that is already open. The identity text that fileIdentity returns
// is built by posix::identityOf from a stat result. Only the executable's path is kept between
// calls.
char pathSeparator() { return '/'; }
char listSeparator() { return ':'; }

namespace {

std::string readExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink adds no terminator and cuts a long target silently, so a completely filled
        // buffer may hold a cut path. A 300-byte path fills the first 256 bytes, then fits in 512
        // and returns with n = 300.
        if (std::size_t(n) < buffer.size()) return std::string(buffer.data(), std::size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string executablePath() {
    // The link /proc/self/exe, read once, on first use (thread-safe), and never destroyed: other
    // threads may still read it while exit runs the destructors of static objects.
    static const std::string* const path = new std::string(readExecutablePath());
    return *path;
}

bool pathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> jarsIn(const std::string& folder) {
    std::vector<std::string> jars;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return jars;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        // The size test drops a file named just ".jar" and keeps the offset in range: "a.JAR" has
        // 5 characters, is compared from offset 1 and matches in any case.
        if (name.size() <= 4 || strcasecmp(e->d_name + name.size() - 4, ".jar") != 0) continue;
        const std::string path = folder + '/' + e->d_name;
        struct stat st;
        // stat follows links, so a link to a jar counts, while a folder named "x.jar" does not.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) jars.push_back(path);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting by bytes makes the result repeatable, with "B.jar"
    // before "a.jar".
    std::sort(jars.begin(), jars.end());
    return jars;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string userCacheDir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg; // a relative value is to be ignored
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.cache";
}

bool makeDirectory(const std::string& path) {
    // Owner-only: the folders made here hold files that other users must not replace.
    if (mkdir(path.c_str(), 0700) == 0) return true;
    // EEXIST is also reported when a plain file has the name, hence the second look. A missing
    // parent folder gives false, as only the last component is made.
    return errno == EEXIST && isDirectory(path);
}

bool isWritableDirectory(const std::string& path) {
    // Creating an entry in a folder takes both write and search permission.
    return isDirectory(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::uint64_t> freeSpace(const std::string& path) {
    struct statvfs fs;
    if (statvfs(path.c_str(), &fs) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000. Widening first keeps the product in 64 bits.
    return std::uint64_t(fs.f_bavail) * fs.f_frsize;
}

// Device, inode, size, modification and change times.
std::string posix::identityOf(const struct stat& st) {
    // The longest text is 124 characters: five numbers of up to 20, two fractions of 9 and six
    // separators.
    char text[160];
    std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld:%lld.%09ld",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return text;
}

// Empty for a missing or non-regular file, so two missing files compare equal; test for empty
// before comparing.
std::string fileIdentity(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return posix::identityOf(st);
}

FileRead readRegularFile(const std::string& path, std::size_t limit, std::string& text) {
    text.clear();
    // O_NONBLOCK: opening a FIFO without a writer or a terminal returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
    // Type and size are taken from the open descriptor, so they describe the file that is read
    // even if the path is replaced meanwhile.
    struct stat st;
    FileRead result = FileRead::Done;
    if (fstat(fd, &st) != 0)
        result = FileRead::Unreadable;
    else if (!S_ISREG(st.st_mode))
        result = FileRead::NotRegular;
    else if (static_cast<unsigned long long>(st.st_size) > limit)
        result = FileRead::TooLarge;
    if (result == FileRead::Done) {
        const BoundedRead read = readBounded(fd, limit, text);
        if (read == BoundedRead::Failed) result = FileRead::Unreadable;
        if (read == BoundedRead::TooLarge) result = FileRead::TooLarge; // grew while read
    }
    close(fd);
    // A failed read may have left part of the file in the text; callers get content only with
    // Done.
    if (result != FileRead::Done) text.clear();
    return result;
}

std::vector<FolderFile> listFiles(const CheckedFolder& folder) {
    std::vector<FolderFile> files;
    if (!folder.isOpen()) return files;
    // A descriptor of its own for the listing: closedir closes it, the folder's stays open.
    const int fd = openat(int(folder.handle()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Once fdopendir succeeds the stream owns the descriptor, which stays usable for fstatat until
    // closedir; if it fails, the descriptor must be closed here.
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return files;
    }
    while (const dirent* e = readdir(dir)) {
        struct stat st;
        // Links are skipped, not followed, and so is an entry that vanished since readdir returned
        // it.
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // The time is in nanoseconds since the epoch: 2 s and 5 ns become 2000000005.
        files.push_back({e->d_name, std::uint64_t(st.st_size),
                         std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    closedir(dir);
    return files;
}

bool touchFile(const CheckedFolder& folder, const std::string& name) {
    // Without a slash the name cannot lead to another folder; "." and ".." get past this line but
    // fail the regular-file test.
    if (!folder.isOpen() || name.empty() || name.find('/') != std::string::npos) return false;
    struct stat st;
    return fstatat(int(folder.handle()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) &&
           utimensat(int(folder.handle()), name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- files and texts of the VM ------------------------------------------------------------------

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
// std::remove also deletes an empty folder.
bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }
bool renameFile(const std::string& from, const std::string& to) {
    // An existing target is replaced in one step; a move to another file system fails.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The VM takes paths as bytes, as the system does, and writes in the locale's character set.
std::optional<std::string> vmPath(const std::string& path) { return path; }
std::string fromVmText(const std::string& text) { return text; }

// ---- environment ------------------------------------------------------------------------------

std::optional<std::string> getEnv(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable gives nullopt, one set to nothing gives an empty string.
    if (v == nullptr) return std::nullopt;
    return v;
}

// The 1 replaces a value already set. setenv must not run while another thread may be reading the
// environment.
void setEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

} // namespace kestrel::platform
