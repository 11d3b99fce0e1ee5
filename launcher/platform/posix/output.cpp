// POSIX: the process's standard output and error held while the VM is created.
#include "../platform.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kestrel::platform {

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
// Never destroyed: an exit while a capture runs would destroy a reader not yet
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

std::optional<StandardHandles> javaStandardHandles() { return std::nullopt; }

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

} // namespace kestrel::platform
