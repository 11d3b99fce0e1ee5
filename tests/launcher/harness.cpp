/*
 * Runs programs as child processes with an exact environment, captures their output through
 * temporary files, and builds scratch folders where packed launchers meet the scripted VM. start
 * forks and returns a Process naming its two output files; finish and finishWithin reap the child,
 * read those files and unlink them, so a Process is finished only once. Sandbox resolves names
 * under root_, and its launches point the VM's log at vm.log there. The log queries read that file
 * afresh on each call, so they follow a launch, which itself follows packFull.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace harness {

std::string stubPath() { return KESTREL_STUB; }
std::string packerPath() { return KESTREL_PACK; }
std::string scriptedJvmPath() { return SCRIPTED_JVM; }

// A file that can't be opened gives an empty string, which lets log() be called before the VM has
// written anything.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void makeDirs(const std::string& path) { fs::create_directories(path); }

void copyFile(const std::string& from, const std::string& to, bool executable) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (executable) fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

Process start(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::string& cwd) {
    Process p;
    char outName[] = "/tmp/kestrel-out-XXXXXX";
    char errName[] = "/tmp/kestrel-err-XXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    p.outFile = outName;
    p.errFile = errName;
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // argv and envp point into the strings of argStore and envStore, so both stores must be
    // complete before their pointers are taken and must outlive the execve.
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    p.pid = fork();
    if (p.pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        // _exit skips the exit handlers and stdio buffers inherited from the test process. The
        // caller sees 126 for a folder that can't be entered and 127 for a program that can't be
        // executed.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    return p;
}

namespace {

// The result of a child that has ended with `status`.
Result collect(Process& p, int status) {
    Result r;
    // An exit(-1) arrives as 255, a child killed by SIGKILL as -9.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.out = readFile(p.outFile);
    r.err = readFile(p.errFile);
    unlink(p.outFile.c_str());
    unlink(p.errFile.c_str());
    return r;
}

} // namespace

Result finish(Process& p) {
    int status = 0;
    while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {}
    return collect(p, status);
}

Result finishWithin(Process& p, double seconds) {
    // One poll every 10 ms: 0.5 seconds makes 50 polls, and anything under 0.01 makes none and
    // goes straight to the kill.
    for (int i = 0; i < int(seconds * 100); ++i) {
        int status = 0;
        if (waitpid(p.pid, &status, WNOHANG) == p.pid) return collect(p, status);
        usleep(10000);
    }
    // A child that ended after the last poll is still unreaped, so its pid can't have been reused
    // and finish reports its real status.
    kill(p.pid, SIGKILL);
    return finish(p);
}

Result run(const std::string& program, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, const std::string& cwd) {
    Process p = start(program, args, env, cwd);
    return finish(p);
}

Sandbox::Sandbox() {
    std::string base = fs::temp_directory_path().string() + "/kestrel-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    root_ = mkdtemp(buf.data());
    mkdir(path("run").c_str(), 0700); // the runtime folder the launches are given
}

Sandbox::~Sandbox() {
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void Sandbox::installRuntime(const std::string& dir) {
    copyFile(scriptedJvmPath(), path(dir + "/lib/server/libjvm.so"));
}

Result Sandbox::pack(const std::vector<std::string>& args) {
    return run(packerPath(), args, {{"PATH", "/usr/bin:/bin"}});
}

void Sandbox::packFull(const std::string& exe, const std::vector<std::string>& extra) {
    const std::string res = path("res");
    makeDirs(res);
    // The distinct sizes show in the VM's log which resource arrived: FILELOG appears as size=13.
    writeFile(res + "/JAR", std::string(300, 'j'));
    writeFile(res + "/LOADER", std::string(11, 'l'));
    writeFile(res + "/TOOLKIT", std::string(12, 't'));
    writeFile(res + "/FILELOG", std::string(13, 'f'));
    writeFile(res + "/HANDLER", std::string(14, 'h'));
    makeDirs(fs::path(path(exe)).parent_path());
    // The class files and the archive are stand-ins that the scripted VM accepts.
    std::vector<std::string> args{stubPath(), path(exe), "--allow-incomplete"};
    for (const char* name : {"JAR", "LOADER", "TOOLKIT", "FILELOG", "HANDLER"}) {
        args.insert(args.end(), {"--file", name, res + "/" + name});
    }
    // These come last so that a test's --remove or second --file follows the defaults it changes.
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = pack(args);
    // A failed ASSERT returns only from this function; the calling test runs on.
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

Process Sandbox::startLaunch(const std::string& exe, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> full{
        {"PATH", "/usr/bin:/bin"},
        {"LC_ALL", "C.UTF-8"},
        {"SCRIPTEDJVM_LOG", path("vm.log")},
        {"XDG_RUNTIME_DIR", path("run")},
    };
    // Since an empty value erases, no variable can be passed as set but empty.
    for (const auto& [k, v] : env) {
        if (v.empty())
            full.erase(k);
        else
            full[k] = v;
    }
    return start(path(exe), args, full, root_);
}

Result Sandbox::launch(const std::string& exe, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
    // Without this, a launch that never reaches the VM would leave the previous launch's lines to
    // be read as its own.
    std::remove(path("vm.log").c_str());
    Process p = startLaunch(exe, args, env);
    return finish(p);
}

// Lines left from an earlier launch match too. The matching line may still be partly written, so
// only the prefix is certain to be there.
bool Sandbox::waitForLog(const std::string& prefix, double seconds) const {
    for (int i = 0; i < int(seconds * 100); ++i) {
        for (const std::string& line : log())
            if (line.rfind(prefix, 0) == 0) return true;
        usleep(10000);
    }
    return false;
}

std::vector<std::string> Sandbox::log() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path("vm.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Detail lines start with a blank and are skipped. A line without arguments has no blank, and
// substr then takes it whole.
std::vector<std::string> Sandbox::calls() const {
    std::vector<std::string> names;
    for (const std::string& line : log())
        if (!line.empty() && line[0] != ' ') names.push_back(line.substr(0, line.find(' ')));
    return names;
}

std::vector<std::string> Sandbox::options() const {
    std::vector<std::string> opts;
    const std::string prefix = "  option ";
    for (const std::string& line : log())
        if (line.rfind(prefix, 0) == 0) opts.push_back(line.substr(prefix.size()));
    return opts;
}

std::string Sandbox::vmEnv(const std::string& name) const {
    for (const std::string& line : log()) {
        if (line == "  env " + name + " unset") return "<unset>";
        // The 7 is the six characters of "  env " plus the equals sign, so for LC_ALL the value
        // starts at 13. Matching the equals sign keeps a longer name with the same start from
        // answering.
        if (line.rfind("  env " + name + "=", 0) == 0) return line.substr(7 + name.size());
    }
    return "<not logged>";
}

} // namespace harness
