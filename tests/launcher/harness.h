// Runs packed launcher executables in scratch folders and reads what the scripted VM recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace harness {

// Paths of the build's artifacts (set by CMake).
std::string stubPath();
std::string packerPath();
std::string scriptedJvmPath();

struct Result {
    int exitCode = -1000; // exit status 0..255, or -signal
    std::string out;
    std::string err;
};

// A started child process whose output goes to temporary files.
struct Process {
    int pid = -1;
    std::string outFile, errFile;
};
Process start(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::string& cwd = "/");
// Waits for the child and collects its exit status and output.
Result finish(Process& process);
// The same, but a child still running after `seconds` is killed (exit code -SIGKILL).
Result finishWithin(Process& process, double seconds);

// Runs `program` with `args` (argv[1..]) and exactly the environment `env`, in `cwd`.
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, const std::string& cwd = "/");

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
void makeDirs(const std::string& path);
void copyFile(const std::string& from, const std::string& to, bool executable = false);

// A fresh scratch folder, removed when the test ends. Its "run" folder (mode 0700) is the
// runtime folder (XDG_RUNTIME_DIR) of every launch.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }

    // Places the scripted VM as <dir>/lib/server/libjvm.so (a runtime root).
    void installRuntime(const std::string& dir);

    // Packs the stub into `exe` (relative to root) with a complete resource set plus `extra`
    // packer arguments. The class files are small fake byte strings of distinct sizes.
    void packFull(const std::string& exe, const std::vector<std::string>& extra = {});

    // kestrel-pack with these arguments.
    Result pack(const std::vector<std::string>& args);

    // Runs the executable `exe` (relative to root) with the scripted VM's log in this sandbox;
    // the environment is a clean one plus `env` (an empty value removes a variable).
    Result launch(const std::string& exe, const std::vector<std::string>& args = {},
                  const std::map<std::string, std::string>& env = {});
    // The same, without waiting (the log is not cleared).
    Process startLaunch(const std::string& exe, const std::vector<std::string>& args = {},
                        const std::map<std::string, std::string>& env = {});
    // Waits up to `seconds` for a log line that starts with `prefix`.
    bool waitForLog(const std::string& prefix, double seconds = 10) const;

    // The scripted VM's log lines of the last launch.
    std::vector<std::string> log() const;
    // Only the call names, in order (detail lines left out).
    std::vector<std::string> calls() const;
    // The option texts passed to JNI_CreateJavaVM.
    std::vector<std::string> options() const;
    // The value the VM saw for an environment variable ("<unset>" when unset).
    std::string vmEnv(const std::string& name) const;

private:
    std::string root_;
};

} // namespace harness
