// Measures the launcher's own cost: from the moment the process is spawned to the moment the
// scripted VM library's JNI_CreateJavaVM is entered (it logs steady_clock, which is
// CLOCK_MONOTONIC and shared by all processes). Prints median and spread over N starts.
//
// usage: launcher_cost EXE LOG [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s EXE LOG [N]\n", argv[0]);
        return 2;
    }
    const std::string exe = argv[1], log = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 200;
    std::vector<double> micros, cpuMicros;
    // The launcher's messages (the packed classes may be missing) are not part of the figure.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (int i = 0; i < runs; ++i) {
        std::remove(log.c_str());
        char* args[] = {argv[1], nullptr};
        const auto start = std::chrono::steady_clock::now().time_since_epoch();
        pid_t pid;
        if (posix_spawn(&pid, exe.c_str(), &quiet, nullptr, args, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        int status;
        waitpid(pid, &status, 0);
        std::ifstream in(log);
        std::string line;
        long long created = -1, cpu = -1;
        while (std::getline(in, line)) {
            const auto at = line.find(" t=");
            const auto cpuAt = line.find(" cpu=");
            if (line.rfind("JNI_CreateJavaVM", 0) == 0 && at != std::string::npos) {
                created = std::atoll(line.c_str() + at + 3);
                if (cpuAt != std::string::npos) cpu = std::atoll(line.c_str() + cpuAt + 5);
            }
        }
        if (created < 0) {
            std::fprintf(stderr, "run %d: no JNI_CreateJavaVM in %s (exit status %d)\n", i,
                         log.c_str(), status);
            return 1;
        }
        const long long begin = std::chrono::duration_cast<std::chrono::nanoseconds>(start).count();
        micros.push_back(double(created - begin) / 1000.0);
        cpuMicros.push_back(double(cpu) / 1000.0);
    }
    auto report = [&](const char* what, std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        auto at = [&](double q) { return v[std::size_t(q * double(v.size() - 1))]; };
        std::printf("%s, %d runs:\n", what, runs);
        std::printf("  median %.0f us   min %.0f us   p10 %.0f us   p90 %.0f us   max %.0f us\n",
                    at(0.5), v.front(), at(0.1), at(0.9), v.back());
        return at(0.5);
    };
    const double wall = report("wall time, spawn to JNI_CreateJavaVM (exec and loading included)", micros);
    report("CPU time of the launcher process up to JNI_CreateJavaVM", cpuMicros);
    std::printf("goal: median wall time under 2000 us -> %s\n", wall < 2000 ? "met" : "NOT met");
    return 0;
}
