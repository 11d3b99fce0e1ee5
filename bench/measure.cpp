// Runs one command and prints "WALL_US PEAK_RSS_KIB STATUS EXIT_US" on one line.
//
//   measure CMD [ARG]...            wall time from spawn to exit
//   measure --window CMD [ARG]...   wall time from spawn to the first top-level window mapped on
//                                   $DISPLAY; the command is then sent SIGTERM and waited for
//                                   (so whatever it writes at exit is written before the next run);
//                                   EXIT_US is the time from that signal to its end (0 without
//                                   --window)
//
// Peak RSS is the child's maximum resident set size (wait4). Standard output and error of the
// command go to /dev/null.
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

long long nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool window = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    if (window) ++first;
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--window] CMD [ARG]...\n", argv[0]);
        return 2;
    }
    Display* display = nullptr;
    if (window) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::fprintf(stderr, "measure: no display\n");
            return 2;
        }
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const long long start = nowMicros();
    pid_t pid;
    if (posix_spawnp(&pid, argv[first], &quiet, nullptr, argv + first, environ) != 0) {
        std::perror("measure: posix_spawn");
        return 1;
    }
    long long end = -1;
    long long closed = -1;
    int status = 0;
    struct rusage usage {};
    if (window) {
        const long long limit = start + 120LL * 1000 * 1000; // a hang guard, not a measure
        while (end < 0 && nowMicros() < limit) {
            while (end < 0 && XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == MapNotify && !e.xmap.override_redirect) end = nowMicros();
            }
            if (end >= 0) break;
            if (wait4(pid, &status, WNOHANG, &usage) == pid) {
                std::fprintf(stderr, "measure: %s ended without a window (status %d)\n", argv[first], status);
                return 1;
            }
            struct pollfd p {
                ConnectionNumber(display), POLLIN, 0
            };
            poll(&p, 1, 50);
        }
        if (end < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::fprintf(stderr, "measure: no window within 120 s\n");
            return 1;
        }
        closed = nowMicros();
        kill(pid, SIGTERM);
    }
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    if (!window) end = nowMicros();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%lld %ld %d %lld\n", end - start, usage.ru_maxrss, code, closed < 0 ? 0 : nowMicros() - closed);
    return 0;
}
