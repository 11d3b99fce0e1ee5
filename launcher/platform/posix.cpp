// POSIX (Linux) implementation of the platform interface.
#include "platform.h"

#include "../elf_section.h"
#include "../resource_block.h"
#include "../threads.h"
#include "../trace.h"
#include "posix/trust.h"
#include "posix_channel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel::platform {

namespace {

// True where the launcher's own texts are UTF-8 as they stand (an ASCII or a UTF-8 locale), so
// that neither they nor a box's text need a converter.
bool textsStayUtf8 = true;
// State that other threads read is never destroyed: a forwarding worker or the uncaught-exception
// report may still convert and show text while the main thread runs exit's destructors.
std::string& codeset = *new std::string("ANSI_X3.4-1968");

} // namespace

void initialize() {
    std::setlocale(LC_CTYPE, "");
    const char* name = nl_langinfo(CODESET);
    codeset = name != nullptr && *name != '\0' ? name : "ANSI_X3.4-1968";
    textsStayUtf8 = codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII" ||
                    codeset == "UTF-8" || codeset == "utf8";
}

char pathSeparator() { return '/'; }
char listSeparator() { return ':'; }

namespace {

std::string readExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (std::size_t(n) < buffer.size()) return std::string(buffer.data(), std::size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string executablePath() {
    // The link /proc/self/exe, read once, on first use (thread-safe), and never destroyed (see
    // codeset).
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
        if (name.size() <= 4 || strcasecmp(e->d_name + name.size() - 4, ".jar") != 0) continue;
        const std::string path = folder + '/' + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) jars.push_back(path);
    }
    closedir(dir);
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
    return errno == EEXIST && isDirectory(path);
}

bool isWritableDirectory(const std::string& path) {
    return isDirectory(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::uint64_t> freeSpace(const std::string& path) {
    struct statvfs fs;
    if (statvfs(path.c_str(), &fs) != 0) return std::nullopt;
    return std::uint64_t(fs.f_bavail) * fs.f_frsize;
}

// Device, inode, size, modification and change times.
std::string posix::identityOf(const struct stat& st) {
    char text[160];
    std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld:%lld.%09ld",
                  static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return text;
}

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
    struct stat st;
    FileRead result = FileRead::Done;
    if (fstat(fd, &st) != 0)
        result = FileRead::Unreadable;
    else if (!S_ISREG(st.st_mode))
        result = FileRead::NotRegular;
    else if (static_cast<unsigned long long>(st.st_size) > limit)
        result = FileRead::TooLarge;
    char buffer[16384];
    while (result == FileRead::Done) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = FileRead::Unreadable;
        if (n <= 0) break;
        if (text.size() + std::size_t(n) > limit) result = FileRead::TooLarge; // grew while read
        text.append(buffer, std::size_t(n));
    }
    close(fd);
    if (result != FileRead::Done) text.clear();
    return result;
}

std::vector<FolderFile> listFiles(const CheckedFolder& folder) {
    std::vector<FolderFile> files;
    if (!folder.isOpen()) return files;
    // A descriptor of its own for the listing: closedir closes it, the folder's stays open.
    const int fd = openat(int(folder.handle()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return files;
    }
    while (const dirent* e = readdir(dir)) {
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({e->d_name, std::uint64_t(st.st_size),
                         std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    closedir(dir);
    return files;
}

bool touchFile(const CheckedFolder& folder, const std::string& name) {
    if (!folder.isOpen() || name.empty() || name.find('/') != std::string::npos) return false;
    struct stat st;
    return fstatat(int(folder.handle()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) &&
           utimensat(int(folder.handle()), name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- resources --------------------------------------------------------------------------------

namespace {

struct ResourceTable {
    bool loaded = false;
    unsigned char* data = nullptr; // data region, then the manifest; never freed
    bool mapped = false;           // a mapping of the file (else heap memory)
    std::vector<resblock::Entry> entries;
};
ResourceTable resources;

bool readAt(int fd, unsigned char* out, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool readFromFd(void* context, unsigned char* out, std::size_t size, std::uint64_t offset) {
    return readAt(*static_cast<int*>(context), out, size, offset);
}

// The section's bytes, mapped copy-on-write (the texts are edited in place), else read into
// private memory. Mapping touches nothing: a page is read from the file when it is first used,
// so the launcher's work before the VM does not grow with the archive. Null when neither works.
unsigned char* mapSection(int fd, const elf::Range& section, bool& mapped) {
    const long page = sysconf(_SC_PAGESIZE);
    const std::uint64_t start = section.offset - section.offset % std::uint64_t(page > 0 ? page : 4096);
    const std::size_t length = std::size_t(section.offset - start + section.size);
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, off_t(start));
    mapped = map != MAP_FAILED;
    if (mapped) return static_cast<unsigned char*>(map) + (section.offset - start);
    auto* block = static_cast<unsigned char*>(std::malloc(std::size_t(section.size)));
    if (block != nullptr && readAt(fd, block, std::size_t(section.size), section.offset)) return block;
    std::free(block);
    return nullptr;
}

// Finds the resource block once, in its ELF section (through the section headers, so a
// stripped executable keeps it); any inconsistency means no resources. The block stays for the
// life of the process (a block found inconsistent is left too: it is never used).
void loadResourceBlock() {
    resources.loaded = true;
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    std::optional<elf::Range> section;
    std::optional<resblock::Trailer> trailer;
    unsigned char* block = nullptr;
    bool mapped = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (section = elf::findSection(readFromFd, &fd, std::uint64_t(st.st_size), elf::resourceSection)) &&
        section->size >= resblock::trailerSize && section->size <= 0xFFFFFFFFu &&
        section->offset + section->size <= std::uint64_t(st.st_size) &&
        (block = mapSection(fd, *section, mapped)) != nullptr &&
        (trailer = resblock::parseTrailer(block + section->size - resblock::trailerSize, section->size))) {
        unsigned char* data = block + trailer->blockStart;
        if (auto entries = resblock::parseManifest(data + trailer->dataSize, *trailer)) {
            resources.data = data;
            resources.mapped = mapped;
            resources.entries = std::move(*entries);
        }
    }
    close(fd); // a mapping outlives its descriptor
}

} // namespace

void releaseResourcePages(const unsigned char* data, std::size_t size) {
    // Only whole pages inside the range: a page shared with a text edited in place keeps its copy.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    // On a copy-on-write mapping the pages are read from the file again when next used.
    if (to > from && resources.mapped) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

std::optional<std::span<unsigned char>> findResource(const char* name) {
    if (!resources.loaded) loadResourceBlock();
    for (const resblock::Entry& e : resources.entries)
        if (e.name == name) return std::span(resources.data + e.offset, e.size);
    return std::nullopt;
}

// ---- output while the VM is created -------------------------------------------------------------

namespace {

// fds 1 and 2 are one pipe while a capture runs; a thread drains it, so a talkative VM never
// blocks. Written to after the capture (by a process the VM started), the pipe's reading end is
// closed: such a writer gets an error, not a hang.
struct OutputCapture {
    int savedOut = -1;
    int savedErr = -1;
    int readFd = -1;
    std::thread reader;
    std::string text;
};
// Never destroyed (see codeset): an exit while a capture runs would destroy a reader not yet
// joined.
OutputCapture& capture = *new OutputCapture;
constexpr std::size_t captureLimit = 1u << 20; // beyond this the oldest text is written out

void writeFd(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= std::size_t(n);
    }
}

// The end of a capture is marked in the pipe itself: a process that the VM started meanwhile
// may hold the pipe open, so its end of file may never come.
const char endMark[] = "\x01\x02kestrel: end of the VM's start\x02\x01";

void drainCapture() {
    const std::size_t markSize = sizeof endMark - 1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(capture.readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        capture.text.append(buffer, std::size_t(n));
        const std::size_t mark = capture.text.find(endMark);
        if (mark != std::string::npos) {
            capture.text.resize(mark);
            return;
        }
        if (capture.text.size() > captureLimit) {
            // Keep the tail, where a mark cut in two would be.
            writeFd(capture.savedErr, capture.text.data(), capture.text.size() - markSize);
            capture.text.erase(0, capture.text.size() - markSize);
        }
    }
}

void restoreStreams() {
    dup2(capture.savedOut, 1);
    dup2(capture.savedErr, 2);
    close(capture.savedOut);
    close(capture.savedErr);
}

} // namespace

void beginOutputCapture() {
    if (capture.readFd >= 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    const int savedOut = fcntl(1, F_DUPFD_CLOEXEC, 3);
    const int savedErr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (savedOut < 0 || savedErr < 0 || pipe2(fds, O_CLOEXEC) != 0) {
        if (savedOut >= 0) close(savedOut);
        if (savedErr >= 0) close(savedErr);
        return;
    }
    capture.savedOut = savedOut;
    capture.savedErr = savedErr;
    if (dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0) {
        close(fds[0]);
        close(fds[1]);
        restoreStreams();
        return;
    }
    close(fds[1]); // fds 1 and 2 are now the pipe's only writing ends
    capture.readFd = fds[0];
    capture.text.clear();
    try {
        capture.reader = std::thread(drainCapture);
    } catch (const std::system_error&) {
        restoreStreams();
        close(capture.readFd);
        capture.readFd = -1;
    }
}

std::string endOutputCapture() {
    if (capture.readFd < 0) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    writeFd(2, endMark, sizeof endMark - 1);
    restoreStreams();
    capture.reader.join();
    close(capture.readFd);
    capture.readFd = -1;
    std::string text;
    text.swap(capture.text);
    return text;
}

void writeStandardError(const char* data, std::size_t size) {
    std::fflush(stderr);
    writeFd(2, data, size);
}

bool writeVmFileStream(std::FILE* stream, const char* data, std::size_t size) {
    // The VM shares this C library: its log files are ordinary streams of ours.
    if (stream == nullptr || stream == stdout || stream == stderr) return false;
    std::fwrite(data, 1, size, stream);
    return true;
}

// ---- character sets ---------------------------------------------------------------------------

namespace {

// One conversion through iconv: writes what fits into out (capacity bytes; out may be null) and
// counts the bytes the whole conversion needs.
class Conversion {
public:
    Conversion(const char* to, const char* from, char* out, std::size_t capacity)
        : cd_(iconv_open(to, from)), out_(out), capacity_(capacity) {}
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    ~Conversion() {
        if (opened()) iconv_close(cd_);
    }

    bool opened() const { return cd_ != iconv_t(-1); }

    // Converts from `in` on, advancing it; false where the input cannot be converted (invalid,
    // cut, or a character the target lacks), `in` then pointing there.
    bool convert(const char*& in, std::size_t& left) {
        while (left > 0) {
            char* dst = scratch_;
            std::size_t dstLeft = sizeof scratch_;
            const std::size_t r = iconv(cd_, const_cast<char**>(&in), &left, &dst, &dstLeft);
            put(scratch_, sizeof scratch_ - dstLeft);
            if (r == std::size_t(-1) && errno != E2BIG) return false;
        }
        return true;
    }

    void put(const char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++total_)
            if (out_ != nullptr && total_ < capacity_) out_[total_] = bytes[i];
    }

    // Ends in the initial shift state; returns the bytes the whole conversion needs.
    std::size_t finish() {
        char* dst = scratch_;
        std::size_t dstLeft = sizeof scratch_;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        put(scratch_, sizeof scratch_ - dstLeft);
        return total_;
    }

private:
    iconv_t cd_;
    char* out_;
    std::size_t capacity_;
    std::size_t total_ = 0;
    char scratch_[256];
};

const char* const utf16 = "UTF-16LE";
const char16_t replacementCharacter = 0xFFFD;

// Text in character set `from` to UTF-16 (units, as textToUtf16); each byte that cannot be
// converted becomes U+FFFD.
std::size_t toUtf16(const char* from, const char* text, std::size_t length, char16_t* out,
                    std::size_t capacity) {
    Conversion c(utf16, from, reinterpret_cast<char*>(out), out != nullptr ? capacity * 2 : 0);
    if (!c.opened()) return 0;
    while (!c.convert(text, length)) {
        c.put(reinterpret_cast<const char*>(&replacementCharacter), 2);
        ++text;
        --length;
    }
    return c.finish() / 2;
}

// UTF-16 text to character set `to` (bytes, as utf16ToText). An unpaired surrogate reads as
// U+FFFD; each character the set lacks becomes '?'.
std::size_t fromUtf16(const char* to, const char16_t* text, std::size_t length, char* out,
                      std::size_t capacity) {
    Conversion c(to, utf16, out, capacity);
    if (!c.opened()) return 0;
    const char* in = reinterpret_cast<const char*>(text);
    std::size_t left = length * 2;
    while (!c.convert(in, left)) {
        const std::size_t at = length - left / 2;
        const char16_t u = text[at];
        const bool pair =
            u >= 0xD800 && u <= 0xDBFF && at + 1 < length && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
        const bool unpaired = !pair && u >= 0xD800 && u <= 0xDFFF;
        const char* replacement = reinterpret_cast<const char*>(&replacementCharacter);
        std::size_t replacementLeft = 2;
        if (!unpaired || !c.convert(replacement, replacementLeft)) c.put("?", 1);
        const std::size_t skip = pair ? 4 : 2;
        in += skip;
        left -= skip;
    }
    return c.finish();
}

// Whole text from one character set to another, each character the target lacks becoming '?'.
std::string recode(const char* to, const char* from, const char* text) {
    const std::size_t length = std::strlen(text);
    std::vector<char16_t> units(toUtf16(from, text, length, nullptr, 0));
    toUtf16(from, text, length, units.data(), units.size());
    std::string out(fromUtf16(to, units.data(), units.size(), nullptr, 0), '\0');
    fromUtf16(to, units.data(), units.size(), out.data(), out.size());
    return out;
}

} // namespace

std::string fromUtf8(const char* text) {
    return textsStayUtf8 ? text : recode(codeset.c_str(), "UTF-8", text);
}

std::size_t textToUtf16(const char* text, std::size_t length, char16_t* out, std::size_t cap) {
    return toUtf16(codeset.c_str(), text, length, out, cap);
}

std::size_t utf16ToText(const char16_t* text, std::size_t length, char* out, std::size_t cap) {
    return fromUtf16(codeset.c_str(), text, length, out, cap);
}

// ---- files and texts of the VM ------------------------------------------------------------------

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }
bool renameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// The VM takes paths as bytes, as the system does, and writes in the locale's character set.
std::optional<std::string> vmPath(const std::string& path) { return path; }
std::string fromVmText(const std::string& text) { return text; }

// ---- user interface ---------------------------------------------------------------------------

namespace {

// UTF-8 form of ANSI text, as SDL wants it. In an ASCII locale the launcher's texts are ASCII
// or its own fixed texts, which stay UTF-8 there (see initialize): both pass as they are, as
// every text does in a UTF-8 locale.
std::string toUtf8(const char* text) { return textsStayUtf8 ? text : recode("UTF-8", codeset.c_str(), text); }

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
    const std::string utf8Title = toUtf8(title.c_str());
    const std::string utf8Text = toUtf8(text);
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

// ---- environment ------------------------------------------------------------------------------

std::optional<std::string> getEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return v;
}

void setEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

// ---- Java runtime -----------------------------------------------------------------------------

namespace {

#if defined(__x86_64__)
constexpr const char* archDir = "amd64";
#elif defined(__aarch64__)
constexpr const char* archDir = "aarch64";
#elif defined(__i386__)
constexpr const char* archDir = "i386";
#else
constexpr const char* archDir = "";
#endif

bool hasJvmLibrary(const std::string& dir) { return pathExists(dir + "/libjvm.so"); }

// The folder of libjvm.so inside a runtime root, or empty.
std::string findJvmDir(const std::string& root) {
    const std::string candidates[] = {
        root + "/lib/server", root + "/lib/client", root + "/lib/" + archDir + "/server",
        root + "/jre/lib/" + archDir + "/server", // an 8 development kit
    };
    for (const std::string& dir : candidates)
        if (hasJvmLibrary(dir)) return dir;
    return {};
}

// The `java` of PATH with its links resolved, as a runtime root (its bin folder's parent).
std::string runtimeOnPath() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (entry.empty()) continue; // an empty entry would mean the working directory
        const std::string candidate = std::string(entry) + "/java";
        struct stat st;
        if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(candidate.c_str(), X_OK) != 0)
            continue;
        char* real = realpath(candidate.c_str(), nullptr);
        if (real == nullptr) continue;
        std::string resolved(real);
        std::free(real);
        const std::string suffix = "/bin/java";
        if (resolved.size() > suffix.size() &&
            resolved.compare(resolved.size() - suffix.size(), suffix.size(), suffix) == 0)
            return resolved.substr(0, resolved.size() - suffix.size());
        return {};
    }
    return {};
}

} // namespace

// The first of root/lib/server, root/lib/client, root/lib/<arch>/server and an 8 development
// kit's jre/lib/<arch>/server that holds libjvm.so, else root/lib/server.
std::string sideBySideJvmDir(const std::string& root) {
    const std::string dir = findJvmDir(root);
    return dir.empty() ? root + "/lib/server" : dir;
}

// JAVA_HOME, else the `java` found on PATH with its links resolved; a failed lookup finds no
// VM folder either.
InstalledRuntime findInstalledRuntime(RuntimeCheck check) {
    const char* home = std::getenv("JAVA_HOME");
    if (home != nullptr && *home != '\0') {
        const std::string dir = findJvmDir(home);
        if (dir.empty()) {
            traceRuntimeCandidate("JAVA_HOME", home, "holds no libjvm.so");
        } else if (const std::string refused = check("JAVA_HOME", home); !refused.empty()) {
            traceRuntimeCandidate("JAVA_HOME", home, refused.c_str());
        } else {
            traceRuntimeCandidate("JAVA_HOME", home, nullptr);
            return {dir, home};
        }
    }
    const std::string root = runtimeOnPath();
    if (root.empty()) {
        traceRuntimeCandidate("PATH", "java", "no runtime's bin/java on PATH");
        return {};
    }
    const std::string dir = findJvmDir(root);
    if (dir.empty()) {
        traceRuntimeCandidate("PATH", root, "holds no libjvm.so");
        return {};
    }
    if (const std::string refused = check("PATH", root); !refused.empty()) {
        traceRuntimeCandidate("PATH", root, refused.c_str());
        return {};
    }
    traceRuntimeCandidate("PATH", root, nullptr);
    return {dir, root};
}

// By full path, else by plain name through the dynamic linker's search (LD_LIBRARY_PATH, the
// cache, the system folders).
void* loadJvmLibrary(const std::string& jvmDir) {
    if (!jvmDir.empty()) {
        if (void* lib = dlopen((jvmDir + "/libjvm.so").c_str(), RTLD_NOW | RTLD_GLOBAL)) return lib;
    }
    return dlopen("libjvm.so", RTLD_NOW | RTLD_GLOBAL);
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

// A libjvm.so of the wrong class is refused by dlopen like any other unloadable library.
std::optional<WidthMismatch> vmWidthMismatch(const std::string&) { return std::nullopt; }

std::string libraryPath(void* library) {
    Dl_info info{};
    void* symbol = dlsym(library, "JNI_CreateJavaVM");
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return "?";
    return info.dli_fname;
}

// ---- single instance and forwarding -----------------------------------------------------------

// The single-instance name lives in a folder that only this user can enter: kestrel/ in the
// user's runtime folder (XDG_RUNTIME_DIR), else kestrel-<uid>/ in the temporary folder, each
// opened once, checked for its owner and mode and for every folder above it (a folder another
// user made first or could swap is refused, and the start then runs as if it were the only one),
// and reached only through that opened folder afterwards. In it, "<name>.lock" held with flock
// is the mutex (the system releases it when the process ends, however it ends) and the stream
// socket "<name>", listening, is the forwarding server. Exchanges:
//   request: 'R'                      -> 4 bytes, the server's process id, little-endian
//   poke:    'P', u32 size, payload   -> 'A' once the payload was taken (nothing when refused)
// Any other byte ends the conversation. Only peers of the same user id are served, and a client
// talks only to a server of its own user id.

namespace {

int instanceLock = -1;                         // the mutex, never closed
int instanceSocket = -1;                       // bound by the process holding the mutex, never closed
constexpr std::uint32_t maxPayload = 4u << 20; // well above the longest command line
constexpr int exchangeTimeoutMs = 500;
// A conversation ends at this deadline, however the peer trickles its bytes; and at most this
// many run at once (a further peer is hung up on at once).
constexpr int conversationDeadlineMs = 2000;
constexpr int maxConversations = 32;
std::atomic<int> conversations{0};

// A folder of the user's own: a real folder (no link), of this user, closed to everyone else.
bool isPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Opens `dir`, made if it is missing, when it and every folder above it pass the trust check
// and it is private; closed otherwise, the reason traced.
CheckedFolder privateFolderAt(const std::string& dir) {
    std::string reason;
    CheckedFolder folder = CheckedFolder::open(dir, true, reason);
    struct stat st;
    if (folder.isOpen() && (fstat(int(folder.handle()), &st) != 0 || !isPrivateFolder(st))) {
        folder = CheckedFolder();
        reason = dir + " is open to other users";
    }
    if (!folder.isOpen()) trace("single instance: folder passed over: " + reason);
    return folder;
}

// The folder of single-instance names, opened once and held for the life of the process (every
// file in it is reached through it); null when there is none that is safe.
const CheckedFolder* instanceFolder() {
    static const CheckedFolder* const held = []() -> const CheckedFolder* {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat st;
        if (runtime != nullptr && runtime[0] == '/' && lstat(runtime, &st) == 0 && isPrivateFolder(st)) {
            CheckedFolder dir = privateFolderAt(std::string(runtime) + "/kestrel");
            if (dir.isOpen()) return new CheckedFolder(std::move(dir));
        }
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
        CheckedFolder dir = privateFolderAt(base + "/kestrel-" + std::to_string(getuid()));
        return dir.isOpen() ? new CheckedFolder(std::move(dir)) : nullptr;
    }();
    return held;
}

// The socket's name in the instance folder for `name`, and its path through the opened folder
// (/proc/self/fd/N/NAME: a folder swapped after the check is never reached). A name too long for
// the address becomes a prefix and a hash of the whole name. Empty when there is no safe folder.
struct SocketName {
    std::string file;
    std::string path;
};
SocketName socketName(const std::string& name) {
    const CheckedFolder* folder = instanceFolder();
    if (folder == nullptr) return {};
    const std::string dir = "/proc/self/fd/" + std::to_string(folder->handle());
    constexpr std::size_t room = sizeof(sockaddr_un::sun_path) - 1; // the terminating NUL
    std::string file = name;
    for (char& c : file)
        if (c == '/') c = '_';
    if (dir.size() + 1 + file.size() > room || file.empty() || file == "." || file == "..") {
        std::uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        const std::size_t keep = room > dir.size() + 1 + 17 ? room - dir.size() - 1 - 17 : 0;
        file = file.substr(0, std::min(keep, std::size_t(16))) + "#" + hex;
    }
    return {file, dir + "/" + file};
}

socklen_t makeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

bool sameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == getuid();
}

void setTimeouts(int fd) {
    timeval tv{0, exchangeTimeoutMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or the deadline has passed (false).
bool waitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, int(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Reads exactly `size` bytes; false at the end of the stream, an error or the deadline.
bool readExactly(int fd, void* out, std::size_t size, Clock::time_point deadline) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        if (!waitReady(fd, POLLIN, deadline)) return false;
        const ssize_t n = recv(fd, p, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t size, Clock::time_point deadline) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (!waitReady(fd, POLLOUT, deadline)) return false;
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// The client's side: each exchange waits at most the protocol's time-out.
Clock::time_point exchangeDeadline() { return Clock::now() + std::chrono::milliseconds(exchangeTimeoutMs); }

void putLe32(unsigned char out[4], std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t getLe32(const unsigned char in[4]) {
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

ForwardReceiver forwardReceiver = nullptr;

} // namespace

void posix::serveConversation(int fd, ForwardReceiver received) {
    if (!sameUser(fd)) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(conversationDeadlineMs);
    for (;;) {
        unsigned char type;
        if (!readExactly(fd, &type, 1, deadline)) return;
        if (type == 'R') {
            unsigned char pid[4];
            putLe32(pid, currentProcessId());
            if (!writeAll(fd, pid, 4, deadline)) return;
        } else if (type == 'P') {
            unsigned char header[4];
            if (!readExactly(fd, header, 4, deadline)) return;
            const std::uint32_t size = getLe32(header);
            if (size > maxPayload) return;
            // Grown as bytes arrive: a claimed size costs nothing until it is sent.
            std::vector<char> payload;
            while (payload.size() < size) {
                const std::size_t at = payload.size();
                payload.resize(at + std::min<std::size_t>(size - at, 65536));
                if (!readExactly(fd, payload.data() + at, payload.size() - at, deadline)) return;
            }
            if (!received(payload.data(), payload.size())) return; // refused: no acknowledgement
            const unsigned char ack = 'A';
            if (!writeAll(fd, &ack, 1, deadline)) return;
        } else {
            return;
        }
    }
}

namespace {

void serveAndClose(int fd) {
    posix::serveConversation(fd, forwardReceiver);
    close(fd);
    conversations.fetch_sub(1);
}

// Each conversation on a thread of its own, within its deadline and at most 32 at once, so that a
// slow or silent peer holds only itself.
void serverLoop() {
    for (;;) {
        const int fd = accept4(instanceSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (conversations.fetch_add(1) >= maxConversations || !startDetached([fd] { serveAndClose(fd); })) {
            conversations.fetch_sub(1);
            close(fd);
        }
    }
}

} // namespace

InstanceLock acquireInstanceLock(const std::string& name) {
    if (instanceLock >= 0) return InstanceLock::Acquired;
    const SocketName socket = socketName(name);
    if (socket.file.empty()) return InstanceLock::Failed;
    const int dir = int(instanceFolder()->handle());
    const int lock =
        openat(dir, (socket.file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return InstanceLock::Failed;
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(lock);
        return error == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Failed;
    }
    instanceLock = lock; // never closed: the name stays taken until the process ends
    // A socket left by an instance that was killed is in the way; the lock says it is stale.
    unlinkat(dir, socket.file.c_str(), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    const socklen_t len = makeAddress(socket.path, addr);
    struct stat st;
    // Bound by its path through the opened folder, and found there after.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        fstatat(dir, socket.file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
        instanceSocket = fd;
    else if (fd >= 0)
        close(fd);
    return InstanceLock::Acquired;
}

bool startForwardServer(const std::string& name, ForwardReceiver received) {
    if (acquireInstanceLock(name) != InstanceLock::Acquired || received == nullptr || instanceSocket < 0)
        return false;
    forwardReceiver = received;
    if (listen(instanceSocket, 64) != 0) return false;
    return startDetached(serverLoop);
}

bool forwardToRunningInstance(const std::string& name, const char* payload, std::size_t size) {
    if (size > maxPayload) return false;
    const SocketName socket = socketName(name);
    if (socket.file.empty()) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr;
    const socklen_t len = makeAddress(socket.path, addr);
    bool taken = false;
    // Before connecting: a full accept queue (a first instance that no longer accepts) would
    // otherwise hold connect without limit; the send time-out bounds that wait too.
    setTimeouts(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && sameUser(fd)) {
        // The process id answers the request; there is no foreground permission to grant here.
        unsigned char pid[4];
        const unsigned char request = 'R';
        if (writeAll(fd, &request, 1, exchangeDeadline())) readExactly(fd, pid, 4, exchangeDeadline());
        unsigned char header[5] = {'P'};
        putLe32(header + 1, std::uint32_t(size));
        const auto pokeDeadline = exchangeDeadline();
        unsigned char ack = 0;
        taken = writeAll(fd, header, 5, pokeDeadline) && writeAll(fd, payload, size, pokeDeadline) &&
                readExactly(fd, &ack, 1, exchangeDeadline()) && ack == 'A';
    }
    close(fd);
    return taken;
}

namespace {

// Closes every descriptor from 3 up but `keep`.
void closeDescriptorsBut(int keep) {
    const auto closeFrom = [](unsigned first, unsigned last) {
        if (first > last) return;
        if (close_range(first, last, 0) == 0) return;
        const long open = sysconf(_SC_OPEN_MAX); // a kernel without close_range
        const unsigned end = std::min<unsigned>(last, open > 0 ? unsigned(std::min(open, 1L << 20)) : 1024u);
        for (unsigned fd = first; fd <= end; ++fd) close(int(fd));
    };
    if (keep < 3) {
        closeFrom(3, ~0u);
        return;
    }
    closeFrom(3, unsigned(keep) - 1);
    closeFrom(unsigned(keep) + 1, ~0u);
}

} // namespace

bool runDetached(const std::vector<std::string>& argv, std::intptr_t keep, void (*done)(bool succeeded)) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t first = fork();
    if (first < 0) return false;
    if (first == 0) {
        // The go-between leaves the session, gives up every descriptor and ends as soon as the
        // worker is started: the worker belongs to no terminal, nobody waits for it, and once
        // this process has seen the go-between end, only this process holds its locks.
        if (setsid() < 0) _exit(1);
        const int null = open("/dev/null", O_RDWR);
        if (null < 0) _exit(1);
        for (int fd = 0; fd < 3; ++fd)
            if (null != fd && dup2(null, fd) < 0) _exit(1);
        closeDescriptorsBut(int(keep));
        const pid_t worker = fork();
        if (worker != 0) _exit(worker < 0 ? 1 : 0);
        // The VM's threads block signals of their own; the program starts with none blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        const pid_t program = fork();
        if (program == 0) {
            execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        pid_t ended = -1;
        if (program > 0)
            while ((ended = waitpid(program, &status, 0)) < 0 && errno == EINTR) {}
        done(ended == program && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        _exit(0);
    }
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(first, &status, 0)) < 0 && errno == EINTR) {}
    return ended == first && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint32_t currentProcessId() { return std::uint32_t(getpid()); }

} // namespace kestrel::platform
