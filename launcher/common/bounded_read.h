// The reading loop of every file read whole under a size limit (the platform's file reads and the
// packers' input): a file that grows past the limit while it is read is refused, whatever size it
// had when it was checked.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace kestrel {

enum class BoundedRead {
    Done,    // `out` holds everything up to the end
    Failed,  // a read failed
    TooLarge // more than `limit` bytes
};

// Appends to `out` (a string or a byte vector) what `readSome(buffer, size)` gives until it gives 0
// (the end); a negative count is a failed read. A refused read may leave part of the file in `out`.
template <class Container, class ReadSome>
BoundedRead readBoundedWith(ReadSome&& readSome, std::size_t limit, Container& out) {
    char buffer[16384];
    for (;;) {
        const long long n = readSome(buffer, sizeof buffer);
        if (n < 0) return BoundedRead::Failed;
        if (n == 0) return BoundedRead::Done;
        if (out.size() + static_cast<std::size_t>(n) > limit) return BoundedRead::TooLarge;
        out.insert(out.end(), buffer, buffer + n);
    }
}

#ifdef _WIN32
// readBoundedWith from the open file `file`.
template <class Container>
BoundedRead readBounded(HANDLE file, std::size_t limit, Container& out) {
    return readBoundedWith(
        [file](char* buffer, std::size_t size) -> long long {
            DWORD got = 0;
            return ReadFile(file, buffer, DWORD(size), &got, nullptr) ? static_cast<long long>(got) : -1;
        },
        limit, out);
}
#else
// readBoundedWith from the POSIX descriptor `fd`; a read that a signal interrupted is made again.
template <class Container>
BoundedRead readBounded(int fd, std::size_t limit, Container& out) {
    return readBoundedWith(
        [fd](char* buffer, std::size_t size) -> long long {
            for (;;) {
                const ssize_t n = ::read(fd, buffer, size);
                if (n >= 0 || errno != EINTR) return n;
            }
        },
        limit, out);
}
#endif

} // namespace kestrel
