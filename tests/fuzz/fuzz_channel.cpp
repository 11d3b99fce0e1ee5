// Fuzzes the Linux forwarding server's side of a conversation: whatever a peer sends, the
// server reads only what arrived and hands the receiver only complete pokes.
#include "forward.h"
#include "platform/posix/channel.h"

#include <cstdint>
#include <cstdlib>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

bool receive(const char* data, std::size_t size) {
    // Touch every byte (out-of-bounds reads show up under the address sanitizer), then take it
    // the way the first instance does.
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(data[i]);
    (void)sum;
    std::free(kestrel::acceptPayload(data, size));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 100000) return 0; // the whole input must fit the socket buffer before serving
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = write(pair[0], data + sent, size - sent);
        if (n <= 0) std::abort();
        sent += std::size_t(n);
    }
    shutdown(pair[0], SHUT_WR);
    // The peer reads the replies, as a client does, so that the server never waits on them.
    std::thread drain([&] {
        char buf[4096];
        while (read(pair[0], buf, sizeof buf) > 0) {}
    });
    kestrel::platform::posix::serveConversation(pair[1], receive);
    shutdown(pair[1], SHUT_RDWR);
    drain.join();
    close(pair[0]);
    close(pair[1]);
    return 0;
}
