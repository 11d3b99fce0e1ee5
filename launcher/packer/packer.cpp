/*
 * Runs the packer around a Format: runPacker parses the command line, has the Format read IN into
 * named resources, applies the operations in order, has the Format build the new image and puts it
 * at OUT. Leftover objects own the temporary files and folders and enter their paths in the global
 * `tracked` slots; `runningChild` holds the pid of a started tool. The signal handler reads both
 * to clean up before the process ends. So handleEndingSignals comes before the first temporary
 * file, and creating a file, folder or child holds the signals until it is recorded.
 */
#include "packer.h"

#include "../common/bounded_read.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp, so that the child gets the packer's own environment.
extern char** environ;

#ifndef KESTREL_VERSION
// Lets a build that sets no version compile; `--version` then prints "unknown".
#define KESTREL_VERSION "unknown"
#endif

namespace kestrel::pack {
namespace {

// 1 to 32 characters of printable ASCII without blanks: what both formats can store and the
// launcher can look up.
bool checkName(const std::string& name, std::string& error) {
    if (name.empty()) {
        error = "empty resource name";
        return false;
    }
    if (name.size() > 32) {
        error = "resource name longer than 32 characters: " + name;
        return false;
    }
    // A blank is 0x20, one below the range. Bytes of non-ASCII UTF-8 characters are 0x80 or more,
    // so such a name fails at the first of them.
    for (unsigned char c : name) {
        if (c < 0x21 || c > 0x7E) {
            error = "resource name must be printable ASCII without blanks: \"" + name + "\"";
            return false;
        }
    }
    return true;
}

// Folds ASCII letters only and so does not depend on the locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// No input or resource can be larger than what both formats store (4 GiB less a margin).
constexpr std::uint64_t maxFileSize = 0xFFFFFFF0u;

// What the signal handler removes: paths owned by live Leftover objects. Slots are claimed and
// cleared on the main thread; the handler only reads them.
struct Tracked {
    // Null marks a free slot. The path is stored after `folder`, so a handler that sees a path
    // also sees its right kind.
    std::atomic<const char*> path{nullptr};
    std::atomic<bool> folder{false};
};
constexpr int trackedSlots = 8; // the packer has at most three at a time
Tracked tracked[trackedSlots];
std::atomic<int> runningChild{0};

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the files in the folder `path` and then the folder. Only calls that a signal handler
// may make (the folder is read with getdents64 into a buffer on the stack).
void removeFolder(const char* path) {
    // O_NOFOLLOW makes the open fail if a symbolic link stands at `path`, so the files of the
    // folder it points to are not deleted.
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            // One call returns as many whole records as fit the buffer; 0 means the end and a
            // negative value an error, and both end the loop.
            const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
                const char* name = e->d_name;
                // Skips "." and "..". Flag 0 removes files but not folders, so a subfolder would
                // stay and make the rmdir at the end fail; the scratch folder is meant to hold
                // plain files only.
                if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
                    unlinkat(fd, name, 0);
                // Records differ in length with their names, so the step is the length stored in
                // the record.
                at += e->d_reclen;
            }
        }
        close(fd);
    }
    rmdir(path);
}

// May run twice for one path, when a signal arrives between the removal in Leftover::remove and
// the release after it; the second unlink or rmdir then finds nothing.
void removeTracked(const Tracked& t) {
    const char* path = t.path.load();
    if (path == nullptr) return;
    if (t.folder.load())
        removeFolder(path);
    else
        unlink(path);
}

// Makes only calls that are allowed in a signal handler: no allocation, no stdio and no locks. The
// Leftover destructors do not run when a signal ends the process, so this is the cleanup for that
// case.
extern "C" void onEndingSignal(int signal) {
    const int saved = errno;
    // The child (objcopy) first, so that nothing is written into the scratch folder after it.
    if (const int child = runningChild.load(); child > 0) {
        // SIGKILL cannot be caught or held, so the wait ends. Waiting matters because kill returns
        // before the child is gone, and a child still writing could put a file into a folder that
        // is being emptied.
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    }
    for (const Tracked& t : tracked) removeTracked(t);
    errno = saved;
    // SA_RESETHAND restored the default action: the packer ends by the signal it got.
    raise(signal);
}

// Holds the ending signals for its lifetime.
class SignalsHeld {
public:
    // A signal that arrives meanwhile stays pending and is delivered when the destructor restores
    // the old mask. Signals that were blocked before stay blocked afterwards.
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : endingSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    const sigset_t& previous() const { return old_; }

private:
    sigset_t old_;
};

// An existing file that its mode or its owner protects from writing (the packer would replace it
// by a rename, which only the folder's mode governs).
bool isReadOnly(const std::string& path) {
    // A missing OUT is not read-only: there is nothing to protect.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The mode is tested first because access grants root writing whatever the mode: a 0444 file
    // counts as read-only for root too. Of the failures of access only EACCES counts; others are
    // left to show up when OUT is written.
    return (st.st_mode & 0222) == 0 || (access(path.c_str(), W_OK) != 0 && errno == EACCES);
}

} // namespace

// Scans left to right, and the first thing that decides wins: `--help` ends the scan with success
// whatever follows, but an unknown option before it is an error. IN and OUT may stand anywhere
// between the options, so their number is checked only after the loop. Operations are queued in
// command line order, which runPacker keeps.
bool parseArguments(const std::vector<std::string>& args, Request& request, std::string& error) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size();) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            request.mode = Request::Help;
            return true;
        }
        if (a == "--version") {
            request.mode = Request::Version;
            return true;
        }
        if (a == "--allow-incomplete") {
            request.allowIncomplete = true;
            ++i;
            continue;
        }
        if (a == "--remove-signature") {
            request.removeSignature = true;
            ++i;
            continue;
        }
        if (a == "--force") {
            request.force = true;
            ++i;
            continue;
        }
        // Only a double dash starts an option here, so a path such as "-old" is positional.
        // Operands are passed over together with their option and do not get to this test.
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            ++i;
            continue;
        }
        if (a == "--min-java") {
            // The lowest major version of the runtime the application needs: MINJAVA.
            const std::string n = i + 1 < args.size() ? args[i + 1] : std::string();
            // At most three digits and no leading zero leave exactly 1 to 999: "21" passes, while
            // "0", "017" and "1000" are refused. A missing operand was read as an empty string and
            // fails here too.
            if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos ||
                n[0] == '0') {
                error = "--min-java needs a major version from 1 to 999";
                return false;
            }
            request.operations.push_back(Operation{Operation::Text, "MINJAVA", n});
            i += 2;
            continue;
        }
        // Starts as Remove, so that branch below sets only its operand count.
        Operation op{Operation::Remove, {}, {}};
        std::size_t operands;
        if (a == "--file") {
            op.kind = Operation::File;
            operands = 2;
        } else if (a == "--text") {
            op.kind = Operation::Text;
            operands = 2;
        } else if (a == "--remove") {
            operands = 1;
        } else if (a == "--flag") {
            op.kind = Operation::Flag;
            operands = 1;
        } else {
            error = "unknown option " + a;
            return false;
        }
        // Counts the words after the option; i is below args.size(), so nothing wraps. For `--text
        // NAME` at the end, 1 is less than 2 and the option is refused before args[i + 2] is read.
        if (args.size() - i - 1 < operands) {
            error = a + " needs " + (operands == 2 ? "NAME and a value" : "NAME");
            return false;
        }
        op.name = args[i + 1];
        if (operands == 2) op.value = args[i + 2];
        // The word arrives in `name` and moves to `value`. It must be free of blanks because
        // runPacker joins words with a blank.
        if (op.kind == Operation::Flag) {
            op.value = op.name;
            op.name = "EXTFLAGS";
            if (op.value.empty() || op.value.find_first_of(" \t") != std::string::npos) {
                error = "--flag needs one word";
                return false;
            }
        }
        if (!checkName(op.name, error)) return false;
        request.operations.push_back(std::move(op));
        i += 1 + operands;
    }
    // --help and --version can come anywhere; a scan that ends here found neither.
    if (positional.size() != 2) {
        error = positional.size() < 2 ? "IN and OUT are needed" : "unexpected argument " + positional[2];
        return false;
    }
    request.mode = Request::Pack;
    request.in = positional[0];
    request.out = positional[1];
    return true;
}

std::string usageText(const std::string& program, const std::string& description) {
    // As wide as the program's name, so that the continued option lines align whatever the name
    // is.
    const std::string pad(program.size(), ' ');
    return "usage: " + program +
           " IN OUT [--file NAME PATH]... [--text NAME TEXT]... "
           "[--remove NAME]...\n"
           "       " +
           pad +
           " [--flag WORD]... [--min-java N] [--allow-incomplete]\n"
           "       " +
           pad +
           " [--remove-signature] [--force]\n"
           "       " +
           program + " --help | --version\n\n" + description +
           "\n\n"
           "Entries are applied in the order given; a later entry of a name replaces an earlier "
           "one.\n"
           "  --file NAME PATH     the resource NAME holds the bytes of the file PATH\n"
           "  --text NAME TEXT     the resource NAME holds TEXT and a terminating NUL byte\n"
           "  --remove NAME        the resource NAME is dropped (no error when absent)\n"
           "  --flag WORD          WORD (LAZY, CDS, SINGLE, DDE_CONNECT) joins the EXTFLAGS text\n"
           "  --min-java N         the application needs a runtime of major version N or later\n"
           "                       (the text MINJAVA; runtimes below it are passed over)\n"
           "  --allow-incomplete   write OUT even when it cannot start an application: without\n"
           "                       JAR, LOADER or TOOLKIT, with a JAR that is no zip archive\n"
           "                       with a Main-Class, or a LOADER or TOOLKIT that is no class file\n"
           "  --remove-signature   a signed Windows executable is unsigned first (repacking it\n"
           "                       would break its signature; it is refused without this);\n"
           "                       sign OUT again afterwards\n"
           "  --force              replace OUT even when it is read-only (refused without this)\n"
           "  --help, --version    print this text or the version and end\n\n"
           "Names have 1 to 32 characters of printable ASCII without blanks. IN may be OUT.\n"
           "Exit status: 0 done, 1 failed (OUT is left as it was), 2 usage error.\n";
}

// Fills `out` with the whole of a regular file. The size is checked before memory is reserved for
// it, and readBounded holds the same limit again because the file can grow after fstat.
bool readFile(const std::string& path, Bytes& out, std::string& error) {
    // O_NONBLOCK: a FIFO or a terminal is refused below instead of waited on at the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    const char* why = nullptr;
    if (fd < 0 || fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (std::uint64_t(st.st_size) > maxFileSize)
        why = "larger than 4 GiB, more than an executable can hold";
    // The message is put together before close, which could change errno; a failed open leaves no
    // descriptor to close.
    if (why != nullptr) {
        error = "cannot read " + path + ": " + why;
        if (fd >= 0) close(fd);
        return false;
    }
    out.clear();
    out.reserve(std::size_t(st.st_size));
    const BoundedRead read = readBounded(fd, maxFileSize, out);
    if (read != BoundedRead::Done)
        error = "cannot read " + path + ": " +
                (read == BoundedRead::Failed ? std::strerror(errno) : "it grew while read");
    close(fd);
    return read == BoundedRead::Done;
}

// Drops what the object held, then creates a file or folder from `pattern`, whose last six
// characters are XXXXXX. Returns an open descriptor for a file, which the caller must close, 0 for
// a folder, and -1 with errno set on failure.
int Leftover::make(std::string pattern, Kind kind) {
    remove();
    // Held until return: a signal between the creation and the entry in the slot would leave
    // something behind that the handler does not know of.
    SignalsHeld held;
    int slot = 0;
    while (slot < trackedSlots && tracked[slot].path.load() != nullptr) ++slot;
    // Checked before anything is created, so a full table leaves nothing untracked.
    if (slot == trackedSlots) {
        errno = EMFILE;
        return -1;
    }
    // Both calls write the chosen name over the X characters in `pattern`.
    const int result = kind == File ? mkstemp(pattern.data()) : (mkdtemp(pattern.data()) ? 0 : -1);
    if (result < 0) return -1;
    path_ = std::move(pattern);
    slot_ = slot;
    tracked[slot].folder.store(kind == Folder);
    // The slot points into path_, not `pattern`: a short string keeps its characters inside the
    // object, and the parameter dies on return. path_ must not change while the slot is set.
    tracked[slot].path.store(path_.c_str());
    return result;
}

// Gives up the path without deleting anything. The slot is cleared before path_, so that the
// handler cannot read a string that is being changed.
void Leftover::release() {
    if (slot_ >= 0) tracked[slot_].path.store(nullptr);
    slot_ = -1;
    path_.clear();
}

void Leftover::remove() {
    if (slot_ < 0) return;
    removeTracked(tracked[slot_]);
    release();
}

// SA_RESETHAND puts the default action back once the handler starts, which is what lets its final
// raise end the process.
void handleEndingSignals() {
    for (int sig : endingSignals) {
        struct sigaction old {};
        // A signal ignored by whoever started the packer (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        // Holds all three signals while the handler runs, so a second one cannot interrupt the
        // cleanup. The raise at its end therefore takes effect when the handler returns.
        for (int other : endingSignals) sigaddset(&action.sa_mask, other);
        sigaction(sig, &action, nullptr);
    }
    // Beyond `ulimit -f` a write fails with EFBIG instead of ending the packer where it stands.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Returns 0 or an error number, not -1 with errno, and sets `pid` only on success. A name without
// a slash is looked up in PATH. The caller must wait for the child and then call childEnded.
int spawnChild(char* const argv[], int& pid) {
    SignalsHeld held;
    posix_spawnattr_t attributes;
    int result = posix_spawnattr_init(&attributes);
    if (result != 0) return result;
    // The child runs with the signal mask the packer had before it held the ending signals.
    posix_spawnattr_setsigmask(&attributes, &held.previous());
    // Without this flag the mask set above is ignored, and the child would start with the ending
    // signals blocked.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    result = posix_spawnp(&child, argv[0], nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (result == 0) {
        pid = child;
        // Stored while the signals are still held, so the handler cannot miss a child that has
        // just started.
        runningChild.store(child);
    }
    return result;
}

// To be called once the child has been waited for: its pid may then go to another process, and the
// handler kills whatever pid is stored.
void childEnded() { runningChild.store(0); }

// Writes a temporary file beside `path` and renames it over `path`, so readers see the old
// contents or the new ones, not a part. The same folder matters because rename does not cross file
// systems.
bool writeAtomically(const std::string& path, const Bytes& bytes, std::string& error) {
    Leftover temp;
    const int fd = temp.make(path + ".XXXXXX", Leftover::File);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // umask can only be read by setting it, hence the second call. mkstemp creates files with mode
    // 0600; the mode wanted is that of a newly made executable: 0755 under umask 022, 0750 under
    // 027.
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0755 & ~mask) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // One write may take fewer bytes than asked for, so `done` advances by what was taken; an
        // interrupted call is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += std::size_t(n);
    }
    // Flushed to disk before the rename, so that a crash soon after it does not leave OUT naming a
    // file without its data.
    ok = ok && fsync(fd) == 0;
    // Kept because close may overwrite the reason of a failed write or fsync.
    const int saved = errno;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.path().c_str(), path.c_str()) == 0) {
        // The temporary name is gone after the rename; only the slot is left to free.
        temp.release();
        return true;
    }
    error = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
    return false;
}

// Nothing touches OUT before the last step, so every failure up to there leaves it as it was, and
// IN may be OUT because it is in memory by then.
int runPacker(int argc, char** argv, const std::string& program, const std::string& description,
              Format& format) {
    Request request;
    std::string error;
    if (!parseArguments(std::vector<std::string>(argv + 1, argv + argc), request, error)) {
        std::fprintf(stderr, "%s: %s\nusage: %s IN OUT [OPTION]...  (%s --help tells more)\n",
                     program.c_str(), error.c_str(), program.c_str(), program.c_str());
        return exitUsage;
    }
    if (request.mode == Request::Help) {
        std::fputs(usageText(program, description).c_str(), stdout);
        // Output is buffered, so a full disk or a closed stdout may show only at the flush.
        return std::fflush(stdout) == 0 ? exitDone : exitFailed;
    }
    if (request.mode == Request::Version) {
        std::printf("%s %s\n", program.c_str(), KESTREL_VERSION);
        return std::fflush(stdout) == 0 ? exitDone : exitFailed;
    }

    handleEndingSignals();
    auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
        return exitFailed;
    };
    // Checked first, so that a refused OUT costs no reading or packing.
    if (!request.force && isReadOnly(request.out))
        return fail(request.out + " is read-only; --force replaces it");
    Bytes input;
    if (!readFile(request.in, input, error)) return fail(error);
    std::vector<Resource> resources;
    // Set before read, which is where the Format gets the input it applies to.
    format.removeSignature = request.removeSignature;
    if (!format.read(std::move(input), resources, error)) return fail(request.in + ": " + error);
    if (!format.notice.empty())
        std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), request.in.c_str(), format.notice.c_str());

    const bool folded = format.caseInsensitiveNames();
    for (const Operation& op : request.operations) {
        // Only the operation's name is folded; the names from read are compared as they stand, so
        // such a Format has to deliver them in upper case.
        const std::string name = folded ? upper(op.name) : op.name;
        auto existing = std::find_if(resources.begin(), resources.end(),
                                     [&](const Resource& r) { return r.name == name; });
        if (op.kind == Operation::Remove) {
            if (existing != resources.end()) resources.erase(existing);
            continue;
        }
        Bytes bytes;
        // Two operations `--flag LAZY` and `--flag CDS` on an absent EXTFLAGS give "LAZY" and then
        // "LAZY CDS", each with one NUL at the end. A word that is already there is added again.
        if (op.kind == Operation::Flag) {
            // The word joins the flags text that is there (up to its terminator).
            std::string text;
            if (existing != resources.end())
                text.assign(existing->bytes.begin(),
                            std::find(existing->bytes.begin(), existing->bytes.end(), '\0'));
            if (!text.empty()) text += ' ';
            text += op.value;
            bytes.assign(text.begin(), text.end());
            bytes.push_back('\0');
        } else if (op.kind == Operation::File) {
            if (!readFile(op.value, bytes, error)) return fail(error);
        } else {
            bytes.assign(op.value.begin(), op.value.end());
            bytes.push_back('\0'); // texts are stored with their terminator
        }
        if (existing != resources.end())
            existing->bytes = std::move(bytes);
        else
            resources.push_back({name, std::move(bytes)});
    }

    if (!request.allowIncomplete) {
        // Runs after all operations, since a later one can supply or drop what an application
        // needs; an empty string means no objection.
        const std::string why = incompleteness(resources);
        if (!why.empty())
            return fail(request.out + " would not start: " + why +
                        " (--allow-incomplete writes it all the same)");
    }
    Bytes output;
    if (!format.write(resources, output, error)) return fail(request.in + ": " + error);
    if (!writeAtomically(request.out, output, error)) return fail(error);
    return exitDone;
}

} // namespace kestrel::pack
