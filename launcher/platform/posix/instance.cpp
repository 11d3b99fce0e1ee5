// POSIX: the single-instance lock and the forwarding socket.
#include "../../common/bytes.h"
#include "../../common/threads.h"
#include "../../common/trace.h"
#include "../platform.h"
#include "channel.h"
#include "trust.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrel::platform {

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
        // The start value this layer has always hashed names from: a name stays the same socket.
        const std::uint64_t hash = bytes::fnv1a(bytes::fnvStart, name.data(), name.size());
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

using bytes::readLe32;
using bytes::writeLe32;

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
            writeLe32(pid, currentProcessId());
            if (!writeAll(fd, pid, 4, deadline)) return;
        } else if (type == 'P') {
            unsigned char header[4];
            if (!readExactly(fd, header, 4, deadline)) return;
            const std::uint32_t size = readLe32(header);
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
        writeLe32(header + 1, std::uint32_t(size));
        const auto pokeDeadline = exchangeDeadline();
        unsigned char ack = 0;
        taken = writeAll(fd, header, 5, pokeDeadline) && writeAll(fd, payload, size, pokeDeadline) &&
                readExactly(fd, &ack, 1, exchangeDeadline()) && ack == 'A';
    }
    close(fd);
    return taken;
}

} // namespace kestrel::platform
