// The launcher's one window on the operating system. The core (launch sequence, resource cache,
// option composition, forwarding) calls only these functions; each target supplies one
// implementation (posix/*.cpp, win32/*.cpp, one file per section below). Texts (paths, names, messages) are the core's encoding:
// UTF-8 on Windows, where the Win32 layer converts to and from UTF-16 at every system call; the
// locale's character set on POSIX. Only the VM's option texts and its output are in the VM's own
// encoding (the ANSI code page on Windows): see vmPath and fromVmText.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::platform {

// ---- start-up ---------------------------------------------------------------------------------

// Called once, first thing in main, before any other function here (locale set-up and the like).
void initialize();

// ---- paths ------------------------------------------------------------------------------------

// Separator between a folder and a name in a path: '\\' on Windows, '/' on POSIX.
char pathSeparator();

// Separator between entries of PATH and of the class path: ';' on Windows, ':' on POSIX.
char listSeparator();

// Full path of the running executable; empty when it cannot be read.
std::string executablePath();

// True when something (file or folder) exists at `path`.
bool pathExists(const std::string& path);

// True when `path` exists and is a folder.
bool isDirectory(const std::string& path);

// True when `path` names a regular file (not a folder, a FIFO or a device). Never waits.
bool isRegularFile(const std::string& path);

// Folder for the user's cached data, where the platform's conventions put it; empty when the
// environment names none.
std::string userCacheDir();

// Creates the folder `path` (its parent must exist), open to this user alone where the system
// gives folders an owner's mode. True when `path` is a folder afterwards, made now or before.
bool makeDirectory(const std::string& path);

// True when `path` is a folder in which this process can create files.
bool isWritableDirectory(const std::string& path);

// Bytes that this process can still write on the file system holding `path`; none when unknown.
std::optional<std::uint64_t> freeSpace(const std::string& path);

// A text that changes whenever the file at `path` is replaced or written; empty when there is
// no such file.
std::string fileIdentity(const std::string& path);

// Full paths of the regular files directly in `folder` whose names end in ".jar" (any case),
// sorted by name; none when the folder cannot be read.
std::vector<std::string> jarsIn(const std::string& folder);

// ---- files ------------------------------------------------------------------------------------

// std::fopen, std::remove and std::rename for a path of the core's encoding. renameFile replaces
// an existing `to`.
std::FILE* openFile(const std::string& path, const char* mode);
bool removeFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);

// ---- texts of the VM ----------------------------------------------------------------------------

// `path` as a VM option carries it. POSIX: the path itself. Windows, where the VM reads its
// options in the ANSI code page: the path where every character has a place there; else its
// short 8.3 form (for what does not exist yet: the short form of the part that does, then the
// rest);
// none where no such form exists (a volume without short names). KESTREL_NO_SHORT_NAMES in the
// environment makes every short-name lookup fail, as on such a volume.
std::optional<std::string> vmPath(const std::string& path);

// What the VM wrote (its own encoding) in the core's encoding.
std::string fromVmText(const std::string& text);

// What readRegularFile found.
enum class FileRead {
    Done,       // `text` holds the whole file
    Missing,    // nothing at the path
    NotRegular, // a folder, a FIFO, a device or a socket: never read, so never waited on
    Unreadable, // it could not be opened or read
    TooLarge    // larger than the limit
};

// Reads the file at `path` whole into `text` when it is a regular file of at most `limit` bytes.
// The type is checked on the opened file, which is opened without waiting (a FIFO with no writer,
// a terminal), so nothing at the path can hold up the caller. `text` is empty unless Done.
FileRead readRegularFile(const std::string& path, std::size_t limit, std::string& text);

// ---- trust ------------------------------------------------------------------------------------

// Empty when no other user can change `path` or any part of its resolved path, from the root down;
// otherwise a short reason for the start-up trace (a missing path is untrusted too). POSIX: every
// part (links included) owned by this user or root, and no folder or file writable by group or
// others unless it is a sticky folder of root's. Windows: no write, create, delete or
// ownership-change right in the access list of the path for anyone but this user, Administrators,
// SYSTEM and TrustedInstaller, and no right to delete or rename anything below a folder above it.
std::string untrustedReason(const std::string& path);

// A folder held open once it passed untrustedReason: files in it are read, written, renamed and
// removed by name through the opened folder, never through a link, so that a path swapped after
// the check changes nothing. Names are single file names (no separator). Move-only.
class CheckedFolder {
public:
    CheckedFolder() = default;
    CheckedFolder(CheckedFolder&& other) noexcept;
    CheckedFolder& operator=(CheckedFolder&& other) noexcept;
    CheckedFolder(const CheckedFolder&) = delete;
    CheckedFolder& operator=(const CheckedFolder&) = delete;
    ~CheckedFolder();

    // Opens the folder `path` when it passes untrustedReason; with `create` a missing last part is
    // made first, open to this user alone (its parent must exist). Closed, with `reason` set, when
    // the folder is missing or untrusted.
    static CheckedFolder open(const std::string& path, bool create, std::string& reason);

    bool isOpen() const { return handle_ != -1; }
    const std::string& path() const { return path_; }

    // True while path() still names this very folder and still passes untrustedReason: checked
    // again after a call that had to pass a path (the VM opens its archive by name).
    bool stillAt() const;

    // The whole of the regular file `name` (a link, a FIFO or a device is not read); none when it
    // is missing, not regular or larger than `limit` bytes.
    std::optional<std::string> read(const std::string& name, std::size_t limit) const;

    // Writes `text` to the new file `temp` (never an existing one: a link there makes it fail)
    // and renames it over `name`, so that a reader never sees half a file.
    bool write(const std::string& name, const std::string& temp, const std::string& text) const;

    // Renames the regular file `from` over `to`; a link or anything else at `from` is refused.
    bool rename(const std::string& from, const std::string& to) const;

    // Removes `name` (a link itself, never what it points to). True when nothing is there after.
    bool remove(const std::string& name) const;

    // fileIdentity of the regular file `name`, not through a link; empty when there is none.
    std::string identity(const std::string& name) const;

    // The platform's handle of the opened folder (POSIX: a descriptor), for its own code.
    std::intptr_t handle() const { return handle_; }

private:
    std::intptr_t handle_ = -1;
    std::string path_;
};

// A regular file in a checked folder: its name, its size in bytes and its last modification time
// (nanoseconds since 1970, as std::chrono::system_clock counts them).
struct FolderFile {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};

// The regular files of the opened folder, not through links (links and folders in it are left
// out). Empty when the folder cannot be read.
std::vector<FolderFile> listFiles(const CheckedFolder& folder);

// Sets the modification time of the regular file `name` in the folder to now (not through a link).
bool touchFile(const CheckedFolder& folder, const std::string& name);

// ---- resources --------------------------------------------------------------------------------

// The bytes of the executable's named resource, as the packers wrote it. The memory is writable
// and stays valid, unmoved, until the process ends. None when there is no such resource (or no
// usable resources at all). Main thread only.
std::optional<std::span<unsigned char>> findResource(const char* name);

// Tells the system that the bytes of a resource (from findResource) are not needed in memory
// now: mapped pages may be dropped and are read again from the executable when next used.
// The data stays valid; a resource never edited in place reads the same. Main thread only.
void releaseResourcePages(const unsigned char* data, std::size_t size);

// ---- user interface ---------------------------------------------------------------------------

// Shows one warning box with `title` and `text` and returns when the user has closed it.
// Where no box can be shown (no display), writes the line "TITLE: TEXT" on standard error
// instead. Any thread.
void showWarningBox(const std::string& title, const char* text);

// A text of the launcher's own (UTF-8) in the core's encoding. POSIX: in the locale's character
// set, except in an ASCII locale, where it stays UTF-8 (the likelier terminal encoding).
std::string fromUtf8(const char* text);

// ---- environment ------------------------------------------------------------------------------

// An environment variable of the process; none when it is not set (a variable set to the empty
// text is "").
std::optional<std::string> getEnv(const char* name);

// Sets an environment variable of the process (inherited by children started later).
void setEnv(const char* name, const std::string& value);

// ---- Java runtime -----------------------------------------------------------------------------

// Folder that holds the VM library inside a runtime placed beside the executable at `root`: the
// first of the runtime layout's usual folders that holds one, else the first of them.
std::string sideBySideJvmDir(const std::string& root);

// What a runtime lookup found. Accepted: both fields are set. Failed: javaHome is none, and
// jvmDir holds the VM library's folder when the lookup had found that much before failing.
struct InstalledRuntime {
    std::string jvmDir;                  // folder of the VM library
    std::optional<std::string> javaHome; // root folder of the runtime
};

// Asked about each runtime the lookup would use (where it was found, its root folder): empty
// accepts it; otherwise why it is passed over, and the lookup goes on with the next candidate.
using RuntimeCheck = std::function<std::string(const char* source, const std::string& javaHome)>;

// The runtime installed on the system that `check` accepts, looked for in the places the
// platform's runtimes are registered or announced, in the platform's order; every candidate is
// traced (traceRuntimeCandidate).
InstalledRuntime findInstalledRuntime(RuntimeCheck check);

// Loads the VM library inside jvmDir by its full path, its own dependencies found beside it
// first. Never from the working folder: where the full path fails (or there is no jvmDir),
// POSIX loads it by plain name through the system's search, which excludes the working folder,
// and Windows loads nothing. Stays loaded; null when not loadable.
void* loadJvmLibrary(const std::string& jvmDir);

// Address of an exported function of a library from loadJvmLibrary; null when missing.
void* findSymbol(void* library, const char* name);

// A VM library that exists but is built for the other processor width (a 32-bit jvm.dll for the
// 64-bit executable, or the reverse).
struct WidthMismatch {
    std::string library; // its file
    int libraryBits;     // 32 or 64
    int ownBits;         // this executable's
};

// After loadJvmLibrary failed: whether the VM library in `jvmDir` has the other width. POSIX:
// never.
std::optional<WidthMismatch> vmWidthMismatch(const std::string& jvmDir);

// The file a library from loadJvmLibrary was loaded from (for the start-up trace).
std::string libraryPath(void* library);

// ---- output while the VM is created -------------------------------------------------------------

// From beginOutputCapture until endOutputCapture, whatever the process writes to its standard
// output or error (the VM's C library and its Java code alike) is held, in order, instead of
// shown; endOutputCapture returns it, and later writes reach the real streams again (on Windows
// the VM's Java code keeps the capture's handle until javaStandardHandles mends it; what else
// still writes to that handle reaches standard error). Without a capture (it could not be set
// up) endOutputCapture returns "".
void beginOutputCapture();
std::string endOutputCapture();

// The real standard output and error, as handles for the VM's standard file descriptors
// (java.io.FileDescriptor.out and .err), where those took the capture's handle while the VM was
// created: Windows, once a capture ran. Empty where they write to the real streams already
// (POSIX: descriptors 1 and 2 are the real ones again when the capture ends).
struct StandardHandles {
    std::int64_t output;
    std::int64_t error;
};
std::optional<StandardHandles> javaStandardHandles();

// Writes `size` bytes to the process's current standard error (captured or not).
void writeStandardError(const char* data, std::size_t size);

// Writes `size` bytes to a stream the VM opened itself (a log file it was told to write) and
// returns true; false, writing nothing, for the standard streams and wherever the VM's streams
// belong to a C library other than the launcher's.
bool writeVmFileStream(std::FILE* stream, const char* data, std::size_t size);

// ---- character sets ---------------------------------------------------------------------------

// Text of `length` bytes (no terminator needed) to UTF-16. Writes at most `capacity` units to
// `out` (which may be null to count only) and returns the number of units the whole conversion
// needs. Bytes the character set cannot map become U+FFFD (or the system default).
std::size_t textToUtf16(const char* text, std::size_t length, char16_t* out, std::size_t capacity);

// UTF-16 text of `length` units to text. Writes at most `capacity` bytes to `out` (null: count
// only), no terminator, and returns the number of bytes the whole conversion needs. Characters
// the character set lacks become its default character ('?'); UTF-8 lacks none.
std::size_t utf16ToText(const char16_t* text, std::size_t length, char* out, std::size_t capacity);

// ---- processes --------------------------------------------------------------------------------

// Runs the program argv[0] (a full path) with `argv` in a process detached from this one: in a
// session of its own, its standard streams on the null device, none of this process's handles
// open in it (its instance lock included) but `keep`. When the program has ended, `done` runs in
// that detached process with whether it ended with status 0. This process does not wait for
// the program. False when it could not be started. Windows: not supported, always false.
bool runDetached(const std::vector<std::string>& argv, std::intptr_t keep, void (*done)(bool succeeded));

// ---- single instance and forwarding -----------------------------------------------------------

enum class InstanceLock {
    Acquired,      // this process now holds the name, for the rest of its life
    HeldElsewhere, // another process holds it
    Failed         // the name could not be taken for another reason
};

// Takes the single-instance name `name` for this user. It stays taken until the process ends,
// however it ends. Failed when it cannot be taken safely (another user could take it instead).
InstanceLock acquireInstanceLock(const std::string& name);

// Receives one forwarded payload, exactly the bytes that arrived (not necessarily terminated).
// Called on a thread of the server; must not keep `data` after it returns. False refuses the
// payload: the second start is told that nobody took it.
using ForwardReceiver = bool (*)(const char* data, std::size_t size);

// First instance: serves forwarding requests under `name` on threads of its own, for the life
// of the process (after acquireInstanceLock took the name). A request is answered with this
// process's id (4 bytes, little-endian); every poke goes to `received`. A peer that is slow or
// silent holds up no other. False when the server could not be started.
bool startForwardServer(const std::string& name, ForwardReceiver received);

// Second instance: asks the instance serving `name` for its process id (Windows: lets it take the
// foreground), then hands it `payload` of `size` bytes (terminating NUL included). Each exchange
// waits at most 500 ms. False when no instance took the payload; nothing is shown either way.
bool forwardToRunningInstance(const std::string& name, const char* payload, std::size_t size);

// Id of this process.
std::uint32_t currentProcessId();

} // namespace kestrel::platform
