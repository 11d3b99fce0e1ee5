// POSIX trust check and checked folders: who besides this user could change a path.
#include "../../common/bounded_read.h"
#include "../platform.h"
#include "trust.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::platform {

namespace posix {

namespace {

constexpr int maxLinks = 40; // as the kernel's own bound on links in one lookup

// Why `st` (of `part`) could be changed by another user; empty when it cannot.
std::string partReason(const struct stat& st, const std::string& part) {
    const uid_t self = getuid();
    // The owner is tested before the link exception below, so a link put there by another user is
    // refused even though its mode is ignored.
    if (st.st_uid != self && st.st_uid != 0) return part + " belongs to user " + std::to_string(st.st_uid);
    if (S_ISLNK(st.st_mode)) return {}; // a link's own mode means nothing
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    // Others may add entries but only their owners may remove or rename them.
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0) return {};
    // Mode 0775 gives "its group" and 0777 gives "others". A folder of mode 01777 has already
    // passed above if root owns it, but ends here if this user does.
    return part + " is writable by " + ((st.st_mode & S_IWOTH) != 0 ? "others" : "its group");
}

// Puts the parts of `path` in front of those still to be walked, so a link's text is used up
// before the rest of the path: with "c" left, a link to "x/y" leaves x, y, c. Empty parts from
// doubled or trailing slashes are dropped.
void pushParts(std::deque<std::string>& parts, const std::string& path) {
    std::vector<std::string> split;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) split.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    // Inserted in one go, as pushing the parts to the front one by one would reverse them.
    parts.insert(parts.begin(), split.begin(), split.end());
}

// Reads the text of the link that `fd` itself refers to, hence the empty path. An empty result
// means failure to the caller.
std::string readLinkAt(int fd) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlinkat(fd, "", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlinkat neither ends the text with a null nor reports that it was cut, so a
        // completely filled buffer counts as cut and is doubled for another try.
        if (std::size_t(n) < buffer.size()) return std::string(buffer.data(), std::size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

// The loop holds one descriptor, `fd`, for the folder reached so far, and takes the next part from
// the front of `parts`. Each exit with -1 closes what is open and sets `reason`.
int openChecked(const std::string& path, std::string& reason) {
    if (path.empty()) {
        reason = "empty path";
        return -1;
    }
    std::string start = path;
    if (path[0] != '/') {
        std::vector<char> cwd(4096);
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) {
                reason = "the working folder cannot be read";
                return -1;
            }
            cwd.resize(cwd.size() * 2);
        }
        // The working folder's own parts are put in front, so they are checked like the rest.
        start = std::string(cwd.data()) + "/" + path;
    }
    std::deque<std::string> parts;
    pushParts(parts, start);
    std::string walked = "/"; // for the reasons: the resolved path so far
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        reason = "the root cannot be opened";
        return -1;
    }
    if (reason = partReason(st, "/"); !reason.empty()) {
        close(fd);
        return -1;
    }
    int links = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == ".") continue;
        const std::string here = walked == "/" ? "/" + part : walked + "/" + part;
        // O_PATH with O_NOFOLLOW gives a descriptor of the link itself rather than its target. The
        // status is then taken from that descriptor, so what is checked is exactly what is walked
        // through next.
        const int next = openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 || fstat(next, &st) != 0) {
            // Saved first because close may overwrite errno.
            const int error = errno;
            if (next >= 0) close(next);
            close(fd);
            reason = here + (error == ENOENT ? " does not exist" : ": " + std::string(std::strerror(error)));
            return -1;
        }
        if (reason = partReason(st, here); !reason.empty()) {
            close(next);
            close(fd);
            return -1;
        }
        // `fd` stays at the folder that holds the link, since a relative target starts from there.
        // Only an absolute target sends the walk back to the root.
        if (S_ISLNK(st.st_mode)) {
            const std::string target = readLinkAt(next);
            close(next);
            // The count covers the whole walk, not one part, so a loop of links ends: the 40th
            // link is still followed, the 41st is refused.
            if (target.empty() || ++links > maxLinks) {
                close(fd);
                reason = here + ": a link that cannot be followed";
                return -1;
            }
            pushParts(parts, target);
            if (target[0] == '/') {
                close(fd);
                fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); // checked above
                walked = "/";
                if (fd < 0) {
                    reason = "the root cannot be opened";
                    return -1;
                }
            }
            continue;
        }
        // Only a part with more to come must be a folder; the last one may be a file, so callers
        // that need a folder test for it themselves.
        if (!parts.empty() && !S_ISDIR(st.st_mode)) {
            close(next);
            close(fd);
            reason = here + " is not a folder";
            return -1;
        }
        close(fd);
        fd = next;
        // The kernel has already opened the real parent; this only keeps the text in step:
        // "/srv/app" becomes "/srv", and "/srv" becomes "/".
        if (part == "..") {
            const std::size_t cut = walked.rfind('/');
            walked = cut == 0 || cut == std::string::npos ? "/" : walked.substr(0, cut);
        } else {
            walked = here;
        }
    }
    reason.clear();
    return fd;
}

} // namespace posix

// An empty text means the walk reached the end of the path, as each failure in openChecked sets a
// reason.
std::string untrustedReason(const std::string& path) {
    std::string reason;
    const int fd = posix::openChecked(path, reason);
    if (fd >= 0) close(fd);
    return reason;
}

// ---- checked folders ---------------------------------------------------------------------------

namespace {

// Inode numbers are unique only within one file system, so the device is compared too.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Keeps each operation inside the held folder: "../x" or "/x" would lead openat out of it, and a
// name with an inner null would be cut short by c_str and act on another file.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, as retrying it could loop forever.
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

CheckedFolder::CheckedFolder(CheckedFolder&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    // -1 marks an empty folder. Without this both objects would close the same descriptor number,
    // which may belong to another file by then.
    other.handle_ = -1;
}

CheckedFolder& CheckedFolder::operator=(CheckedFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) close(int(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

CheckedFolder::~CheckedFolder() {
    if (handle_ != -1) close(int(handle_));
}

CheckedFolder CheckedFolder::open(const std::string& path, bool create, std::string& reason) {
    CheckedFolder folder;
    if (create) {
        // The parent is checked before anything is made in it.
        const std::size_t cut = path.find_last_not_of('/');
        // For "/srv/app/" `cut` is 7 and `slash` is 4, which gives the parent "/srv" and the last
        // part "app".
        const std::size_t slash = cut == std::string::npos ? std::string::npos : path.rfind('/', cut);
        if (slash != std::string::npos && cut > slash) {
            const int parent = posix::openChecked(slash == 0 ? "/" : path.substr(0, slash), reason);
            if (parent < 0) return folder;
            const std::string last = path.substr(slash + 1, cut - slash);
            // An existing entry is accepted here because the walk of the full path below decides
            // whether it will do.
            if (mkdirat(parent, last.c_str(), 0700) != 0 && errno != EEXIST) {
                reason = path + ": " + std::strerror(errno);
                close(parent);
                return folder;
            }
            close(parent);
        }
    }
    const int fd = posix::openChecked(path, reason);
    if (fd < 0) return folder;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        close(fd);
        reason = path + " is not a folder";
        return folder;
    }
    folder.handle_ = fd;
    folder.path_ = path;
    return folder;
}

// Walks the stored path afresh and compares the result with the held descriptor, which keeps
// referring to the same folder even after that is renamed or replaced.
bool CheckedFolder::stillAt() const {
    if (!isOpen()) return false;
    std::string reason;
    const int fd = posix::openChecked(path_, reason);
    if (fd < 0) return false;
    struct stat now, held;
    const bool same = fstat(fd, &now) == 0 && fstat(int(handle_), &held) == 0 && sameFile(now, held);
    close(fd);
    return same;
}

std::optional<std::string> CheckedFolder::read(const std::string& name, std::size_t limit) const {
    if (!isOpen() || !isPlainName(name)) return std::nullopt;
    // Non-blocking: a FIFO planted under the name must not hold the start; it is refused below.
    const int fd = openat(int(handle_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::string text;
    // The size from fstat is only a first test; the file may grow while it is read, so readBounded
    // gets the limit too.
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= limit &&
                    readBounded(fd, limit, text) == BoundedRead::Done;
    close(fd);
    if (!ok) return std::nullopt;
    return text;
}

// Readers of `name` see the old text or the whole new one, since the text goes to `temp` and then
// replaces `name` by a rename within the same folder.
bool CheckedFolder::write(const std::string& name, const std::string& temp, const std::string& text) const {
    if (!isOpen() || !isPlainName(name) || !isPlainName(temp)) return false;
    const int dir = int(handle_);
    // O_EXCL makes an existing `temp` a failure, and the return below leaves that file alone
    // because this call did not create it.
    const int fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = writeAll(fd, text);
    // close comes first so that it runs even after a failed write, and its own error also stops
    // the rename.
    if (close(fd) != 0 || !written || renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        unlinkat(dir, temp.c_str(), 0);
        return false;
    }
    return true;
}

bool CheckedFolder::rename(const std::string& from, const std::string& to) const {
    if (!isOpen() || !isPlainName(from) || !isPlainName(to)) return false;
    struct stat st;
    const int dir = int(handle_);
    // The entry itself is examined, so a link is refused even when it leads to a regular file.
    if (fstatat(dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    return renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

bool CheckedFolder::remove(const std::string& name) const {
    if (!isOpen() || !isPlainName(name)) return false;
    // A name that is already gone counts as removed.
    return unlinkat(int(handle_), name.c_str(), 0) == 0 || errno == ENOENT;
}

std::string CheckedFolder::identity(const std::string& name) const {
    if (!isOpen() || !isPlainName(name)) return {};
    struct stat st;
    if (fstatat(int(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return {};
    return posix::identityOf(st);
}

} // namespace kestrel::platform
