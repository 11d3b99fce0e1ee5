// Measures the launcher's own work: from the moment a process is spawned to the moment the
// scripted VM library's JNI_CreateJavaVM is entered (it logs steady_clock, which is
// CLOCK_MONOTONIC and shared by all processes). The variants run interleaved, one of each per
// round; prints median and spread of each, and each variant's median above the first (the floor).
//
// usage: launcher_cost LOG RUNS NAME=PROGRAM[,ARG]...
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

namespace {

struct Variant {
    std::string name;
    std::vector<std::string> argv;
    std::vector<double> micros;
};

// Microseconds from spawn to JNI_CreateJavaVM of one run, or a negative value.
double runOnce(const Variant& v, const std::string& log, posix_spawn_file_actions_t* quiet) {
    std::remove(log.c_str());
    std::vector<char*> args;
    for (const std::string& a : v.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now().time_since_epoch();
    pid_t pid;
    if (posix_spawn(&pid, args[0], quiet, nullptr, args.data(), environ) != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find(" t=");
        if (line.rfind("JNI_CreateJavaVM", 0) == 0 && at != std::string::npos) {
            const long long begin = std::chrono::duration_cast<std::chrono::nanoseconds>(start).count();
            return double(std::atoll(line.c_str() + at + 3) - begin) / 1000.0;
        }
    }
    return -1;
}

double at(const std::vector<double>& sorted, double q) {
    return sorted[std::size_t(q * double(sorted.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s LOG RUNS NAME=PROGRAM[,ARG]...\n", argv[0]);
        return 2;
    }
    const std::string log = argv[1];
    const int runs = std::max(15, std::atoi(argv[2]));
    std::vector<Variant> variants;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        Variant v;
        v.name = arg.substr(0, arg.find('='));
        std::string rest = arg.substr(arg.find('=') + 1);
        for (std::size_t cut; (cut = rest.find(',')) != std::string::npos; rest.erase(0, cut + 1))
            v.argv.push_back(rest.substr(0, cut));
        v.argv.push_back(rest);
        variants.push_back(v);
    }
    // The launcher's messages are not part of the figure.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    for (Variant& v : variants) runOnce(v, log, &quiet); // warms the file cache
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < variants.size(); ++k) {
            Variant& v = variants[(std::size_t(i) + k) % variants.size()];
            const double us = runOnce(v, log, &quiet);
            if (us < 0) {
                std::fprintf(stderr, "%s: no JNI_CreateJavaVM in %s\n", v.name.c_str(), log.c_str());
                return 1;
            }
            v.micros.push_back(us);
        }
    }
    double floor = 0;
    for (std::size_t k = 0; k < variants.size(); ++k) {
        Variant& v = variants[k];
        std::sort(v.micros.begin(), v.micros.end());
        const double median = at(v.micros, 0.5);
        if (k == 0) floor = median;
        std::printf("  %-28s median %7.0f us  (p10-p90 %6.0f-%-6.0f)", v.name.c_str(), median,
                    at(v.micros, 0.1), at(v.micros, 0.9));
        if (k == 0)
            std::printf("  the floor\n");
        else
            std::printf("  above the floor %6.0f us\n", median - floor);
    }
    std::printf("%d interleaved rounds\n", runs);
    return 0;
}
