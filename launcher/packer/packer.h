// The resource packers: kestrel-pack (Linux launchers, resources in an ELF section) and
// kestrel-pe-pack (Windows launchers, RCDATA resources). Both share this command line, its
// checks of what the output will hold, and the atomic writing of the output; each executable
// format reads and writes its named resources behind `Format`.
//
//   PROGRAM IN OUT [--file NAME PATH]... [--text NAME TEXT]... [--remove NAME]...
//           [--flag WORD]... [--min-java N] [--allow-incomplete] [--remove-signature] [--force]
//   PROGRAM --help | --version
//
// Exit status: 0 done, 1 failed (OUT untouched), 2 usage error. Nothing the packer writes while it
// works is left behind on any end it can see (see Leftover).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::pack {

using Bytes = std::vector<unsigned char>;

struct Resource {
    std::string name;
    Bytes bytes;
};

struct Operation {
    enum Kind { File, Text, Remove, Flag } kind;
    std::string name;
    std::string value; // path of --file, text of --text, word of --flag (name EXTFLAGS)
};

struct Request {
    enum Mode { Pack, Help, Version } mode = Pack;
    std::string in;
    std::string out;
    std::vector<Operation> operations;
    bool allowIncomplete = false;
    bool removeSignature = false;
    bool force = false; // a read-only OUT is replaced
};

inline constexpr int exitDone = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;

// Parses the arguments after the program name. False with a message in `error` on a command line
// that does not follow the usage.
bool parseArguments(const std::vector<std::string>& args, Request& request, std::string& error);

// The usage text of `program`, as --help prints it.
std::string usageText(const std::string& program, const std::string& description);

// Why an executable with these resources could only fail at start, or empty when it can run:
// JAR, LOADER and TOOLKIT must be present, JAR a zip archive whose manifest names a Main-Class
// (found where the launcher's loader reads it), LOADER and TOOLKIT class files.
std::string incompleteness(const std::vector<Resource>& resources);

// A file or folder the packer makes while it works (a temporary output, a scratch folder), removed
// on every end the packer can see: by its owner's destructor when the work ends or fails, and on
// SIGINT, SIGTERM or SIGHUP by a handler that removes every one (after ending the child process
// that may be writing into it) and then ends the packer by the signal. SIGXFSZ is ignored, so a
// write beyond `ulimit -f` fails with an error like any other and the destructors run.
class Leftover {
public:
    enum Kind { File, Folder }; // a folder is removed with the files in it
    Leftover() = default;
    ~Leftover() { remove(); }
    Leftover(const Leftover&) = delete;
    Leftover& operator=(const Leftover&) = delete;

    // Makes the file (mkstemp; returns its open descriptor) or the folder (mkdtemp; returns 0)
    // named by `pattern` ("...XXXXXX") and takes it in charge, with the ending signals held so
    // that none falls between the two. -1 with errno when it cannot be made.
    int make(std::string pattern, Kind kind);
    const std::string& path() const { return path_; }
    // Removes it now.
    void remove();
    // It is no longer the packer's to remove (renamed into place).
    void release();

private:
    std::string path_;
    int slot_ = -1;
};

// Installs the handlers of the ending signals (once, at the start).
void handleEndingSignals();

// Starts `argv` (posix_spawnp, searched in PATH) as the child process that a handler ends before
// removing what it may be writing into, with no ending signal falling between the two; `pid` is
// set on success. posix_spawnp's result. childEnded() once it has been waited for.
int spawnChild(char* const argv[], int& pid);
void childEnded();

// Writes `bytes` to `path` through a temporary file beside it that is renamed over it, so that
// `path` holds either its old content or all of the new one. Mode 0755 less the umask.
bool writeAtomically(const std::string& path, const Bytes& bytes, std::string& error);

// Reads a regular file whole.
bool readFile(const std::string& path, Bytes& out, std::string& error);

// One executable format: its named resources read out of an input and written into an output.
class Format {
public:
    virtual ~Format() = default;
    // Set before `read`: an input signed with a certificate is unsigned first (and `notice` says
    // so) instead of refused, since a repacked executable would carry a broken signature.
    bool removeSignature = false;
    // Something `read` did that the user is told on standard error; empty when nothing.
    std::string notice;
    // Resource names of this format are compared without case (and stored upper-case).
    virtual bool caseInsensitiveNames() const = 0;
    // Takes the input executable apart: its named resources into `resources` (in their order),
    // everything else kept for `write`. False with a message when it is not a usable input.
    virtual bool read(Bytes input, std::vector<Resource>& resources, std::string& error) = 0;
    // The input executable with exactly `resources` as its named resources.
    virtual bool write(const std::vector<Resource>& resources, Bytes& output, std::string& error) = 0;
};

// The whole command: parses `argv`, carries the request out through `format` and returns the
// exit status. `description` is the first paragraph of --help.
int runPacker(int argc, char** argv, const std::string& program, const std::string& description,
              Format& format);

} // namespace kestrel::pack
