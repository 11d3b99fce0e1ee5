// POSIX: detached processes and the process id.
#include "../platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel::platform {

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
