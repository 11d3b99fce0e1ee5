// Windows trust check and checked folders: who besides this user could change a path, read from
// the access lists of the path and of every folder above it.
#include "../../common/bounded_read.h"
#include "../platform.h"
#include "text.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace kestrel::platform {

namespace {

// The rights that let a holder change an object itself (its contents, its entries, its access
// list, its owner) and those on a folder above it that let a holder move or remove what is below.
constexpr DWORD changeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                               FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                               GENERIC_ALL | MAXIMUM_ALLOWED;
// Adding entries (FILE_WRITE_DATA and FILE_APPEND_DATA on a folder) is left out here, because a
// new entry beside an existing one neither moves nor replaces it.
constexpr DWORD aboveRights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// The accounts that may hold those rights: this user, Administrators, SYSTEM, TrustedInstaller.
class TrustedAccounts {
public:
    // A step that fails here only leaves its account out, which makes the check stricter. The one
    // exception is this user's own SID, whose absence known() reports.
    TrustedAccounts() {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            // Called without a buffer, this only reports the size needed. The second call then
            // fills user_ with a TOKEN_USER whose Sid pointer aims into the same buffer, so these
            // bytes must not be copied or resized afterwards.
            GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            user_.resize(size);
            if (size == 0 || !GetTokenInformation(token, TokenUser, user_.data(), size, &size)) user_.clear();
            CloseHandle(token);
        }
        add(WinBuiltinAdministratorsSid);
        add(WinLocalSystemSid);
        // This account has no WELL_KNOWN_SID_TYPE value, so its SID is parsed from text. The call
        // allocates the result, hence the copy into sids_ and the LocalFree.
        PSID installer = nullptr;
        if (ConvertStringSidToSidA("S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                                   &installer)) {
            const DWORD length = GetLengthSid(installer);
            const auto* bytes = static_cast<const BYTE*>(installer);
            sids_.emplace_back(bytes, bytes + length);
            LocalFree(installer);
        }
    }
    // False when the token could not be read. untrustedReason then gives up at once, since it
    // would otherwise report the user's own folders as someone else's.
    bool known() const { return !user_.empty(); }
    // Compares SIDs literally and expands no groups: an entry for Everyone does not match, even
    // though this user belongs to it. A null or malformed SID counts as a foreign account.
    bool trusts(PSID sid) const {
        if (sid == nullptr || !IsValidSid(sid)) return false;
        if (!user_.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid))
            return true;
        for (const auto& s : sids_)
            if (EqualSid(sid, const_cast<BYTE*>(s.data()))) return true;
        return false;
    }

private:
    void add(WELL_KNOWN_SID_TYPE type) {
        std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
        // Goes in as the buffer's capacity and comes out as the SID's real length, to which the
        // vector is then cut.
        DWORD size = DWORD(sid.size());
        if (CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
            sid.resize(size);
            sids_.push_back(std::move(sid));
        }
    }
    std::vector<BYTE> user_;
    std::vector<std::vector<BYTE>> sids_;
};

const TrustedAccounts& trustedAccounts() {
    // The accounts are read once, on the first call. Leaving the object alive lets a check that
    // runs during process exit still use it.
    static const TrustedAccounts* const accounts = new TrustedAccounts; // never destroyed
    return *accounts;
}

std::string sidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return "an unknown account";
    std::string result = text;
    LocalFree(text);
    return result;
}

// Why another account could change `part` through `rights`; empty when none can.
std::string partReason(const std::string& part, DWORD rights) {
    // owner and dacl point into descriptor, as do the SIDs taken from the list, so the single
    // LocalFree has to come after their last use.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = wide(part);
    const DWORD error = GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                              nullptr, &dacl, nullptr, &descriptor);
    // A list that cannot be read counts as a reason, so a failed query never passes for an
    // acceptable path.
    if (error != ERROR_SUCCESS)
        return part + ": its access list cannot be read (" + std::to_string(error) + ")";
    std::string reason;
    const TrustedAccounts& trusted = trustedAccounts();
    // The owner is looked at first because an owner can normally rewrite the access list, whatever
    // its entries grant.
    if (!trusted.trusts(owner)) {
        reason = part + " belongs to " + sidText(owner);
    } else if (dacl == nullptr) {
        // A missing list grants everyone full access. A list with no entries is the opposite: it
        // grants nothing, the loop below does not run and the reason stays empty.
        reason = part + " has no access list: everyone may change it";
    } else {
        for (DWORD i = 0; i < dacl->AceCount && reason.empty(); ++i) {
            void* entry = nullptr;
            if (!GetAce(dacl, i, &entry)) continue;
            const auto* header = static_cast<const ACE_HEADER*>(entry);
            if (header->AceFlags & INHERIT_ONLY_ACE) continue;        // for objects created below only
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue; // a denial grants nothing
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            PSID sid = const_cast<DWORD*>(&allowed->SidStart);
            // The mask decides by position in the path. An entry that gives Users only
            // FILE_APPEND_DATA (create subfolders) shares no bit with aboveRights and passes on
            // C:\, but is reported when the same folder is checked with changeRights.
            if ((allowed->Mask & rights) != 0 && !trusted.trusts(sid))
                reason = part + " may be changed by " + sidText(sid);
        }
    }
    LocalFree(descriptor);
    return reason;
}

// The path with its links and junctions resolved, as the system opens it; the full path when
// that cannot be read. Empty when nothing is there.
std::string resolvedPath(const std::string& path) {
    // Access 0 is enough to ask for the name, and FILE_FLAG_BACKUP_SEMANTICS is required to open a
    // folder. Links are followed because FILE_FLAG_OPEN_REPARSE_POINT is not given.
    HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string result;
    using Final = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    // Looked up at run time, so the program does not need this export in order to start; without
    // it the GetFullPathNameW branch below supplies the path.
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel32 ? GetProcAddress(kernel32, "GetFinalPathNameByHandleW") : nullptr;
    if (auto final = reinterpret_cast<Final>(reinterpret_cast<void*>(found))) {
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD n = final(h, buffer.data(), DWORD(buffer.size()), 0);
        // A result at least as large as the buffer is the size needed, not a length. If the second
        // call does not fit either, result stays empty and the fallback runs.
        if (n >= buffer.size()) {
            buffer.resize(n + 1);
            n = final(h, buffer.data(), DWORD(buffer.size()), 0);
        }
        if (n > 0 && n < buffer.size()) result = utf8(buffer.data(), n);
        // The system answers with a prefixed path: \\?\UNC\srv\share\x loses 8 characters and
        // becomes \\srv\share\x, while \\?\C:\dir loses 4 and becomes C:\dir. untrustedReason
        // needs these plain forms to find the root.
        if (result.rfind("\\\\?\\UNC\\", 0) == 0)
            result = "\\\\" + result.substr(8);
        else if (result.rfind("\\\\?\\", 0) == 0)
            result = result.substr(4);
    }
    CloseHandle(h);
    if (result.empty()) {
        const std::wstring wpath = wide(path);
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD n = GetFullPathNameW(wpath.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
        if (n >= buffer.size()) {
            buffer.resize(n + 1);
            n = GetFullPathNameW(wpath.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
        }
        if (n > 0 && n < buffer.size()) result = utf8(buffer.data(), n);
    }
    while (result.size() > 3 && result.back() == '\\') result.pop_back();
    return result;
}

bool isReparsePoint(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Keeps a name directly inside the folder: separators could lead elsewhere, and a colon could name
// a drive or an alternate data stream, as in a.txt:b.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

// Volume serial number and file index together identify a file while its handle is open. If either
// query fails, the answer is false.
bool sameObject(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

// The folder opened so that it can be neither renamed nor removed while the handle is held.
HANDLE openFolder(const std::string& path) {
    // Leaving out FILE_SHARE_DELETE is what blocks a rename or removal. FILE_LIST_DIRECTORY
    // matters too, since a handle without any read, write or delete access takes no part in the
    // sharing rules.
    return CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

} // namespace

// An empty result means that no reason was found; any other text says which part of the path
// failed and why.
std::string untrustedReason(const std::string& path) {
    if (!trustedAccounts().known()) return "this process's account cannot be read";
    const std::string full = resolvedPath(path);
    if (full.empty()) return path + " does not exist";
    // From the root of the drive or share down: each folder above may not let another account
    // move or remove what it holds, the path itself may not be changed by another account at all.
    std::size_t cut = full.find('\\');
    // For \\srv\share\dir the search from 2 finds the backslash at 5, the next one is at 11, and
    // so the first part checked is \\srv\share\.
    if (full.rfind("\\\\", 0) == 0) { // \\server\share\ is the root of a share
        cut = full.find('\\', 2);
        cut = cut == std::string::npos ? cut : full.find('\\', cut + 1);
    }
    while (cut != std::string::npos && cut < full.size()) {
        const std::string part = full.substr(0, cut + 1);
        if (std::string reason = partReason(part, aboveRights); !reason.empty()) return reason;
        cut = full.find('\\', cut + 1);
    }
    return partReason(full, changeRights);
}

// ---- checked folders ---------------------------------------------------------------------------

CheckedFolder::CheckedFolder(CheckedFolder&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    // -1 marks a folder without a handle, so only the new owner closes it.
    other.handle_ = -1;
}

CheckedFolder& CheckedFolder::operator=(CheckedFolder&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed before it is overwritten, or it would leak. The
        // self-assignment test keeps this from closing the handle that is to be kept.
        if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = -1;
    }
    return *this;
}

CheckedFolder::~CheckedFolder() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// On failure the returned folder is not open and reason says why; on success reason is empty.
CheckedFolder CheckedFolder::open(const std::string& path, bool create, std::string& reason) {
    CheckedFolder folder;
    if (create) {
        const std::size_t cut = path.find_last_of('\\');
        if (cut != std::string::npos && cut > 0) {
            reason = untrustedReason(path.substr(0, cut + (path[cut - 1] == ':' ? 1 : 0)));
            if (!reason.empty()) return folder;
        }
        // The result is ignored on purpose: the folder may exist already, and if it could not be
        // made, opening it below fails and gives the reason.
        CreateDirectoryW(wide(path).c_str(), nullptr); // inherits the parent's list, checked next
    }
    // Held first, checked after: the folder checked is the one held.
    HANDLE h = openFolder(path);
    if (h == INVALID_HANDLE_VALUE) {
        reason = path + " cannot be opened (" + std::to_string(GetLastError()) + ")";
        return folder;
    }
    folder.handle_ = reinterpret_cast<std::intptr_t>(h);
    folder.path_ = path;
    reason = untrustedReason(path);
    // Leaving the function destroys folder, which closes the handle; the caller gets one that is
    // not open.
    if (!reason.empty()) return CheckedFolder();
    return folder;
}

// Repeats the access check, then opens path_ afresh and compares the result with the held handle,
// so a path that now leads to another folder gives false.
bool CheckedFolder::stillAt() const {
    if (!isOpen() || !untrustedReason(path_).empty()) return false;
    HANDLE h = CreateFileW(wide(path_).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool same = sameObject(h, reinterpret_cast<HANDLE>(handle_));
    CloseHandle(h);
    return same;
}

std::optional<std::string> CheckedFolder::read(const std::string& name, std::size_t limit) const {
    if (!isOpen() || !isPlainName(name)) return std::nullopt;
    // With FILE_SHARE_READ alone the open fails while another handle has write access, and no
    // writer can join during the read. A link is opened as itself, so the attribute test below can
    // refuse it.
    HANDLE h = CreateFileW(wide((path_ + '\\' + name)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    // These tests use the open handle, so they describe the very file that is read. A nonzero high
    // size word means 4 GiB or more; a file of exactly limit bytes is accepted.
    bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
              info.nFileSizeHigh == 0 && info.nFileSizeLow <= limit;
    std::string text;
    ok = ok && readBounded(h, limit, text) == BoundedRead::Done;
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return text;
}

// The text goes to temp first and is then moved over name in the same folder, so a failed write
// leaves the old file as it was.
bool CheckedFolder::write(const std::string& name, const std::string& temp, const std::string& text) const {
    if (!isOpen() || !isPlainName(name) || !isPlainName(temp)) return false;
    const std::string tempPath = path_ + '\\' + temp;
    // CREATE_NEW: anything already there, a link included, makes it fail.
    HANDLE h = CreateFileW(wide(tempPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = text.empty() ||
              (WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size());
    // The file was opened without sharing, so it must be closed before the move. CloseHandle
    // stands first in the condition so that it also runs after a failed write.
    ok = CloseHandle(h) && ok;
    if (ok)
        ok = MoveFileExW(wide(tempPath).c_str(), wide((path_ + '\\' + name)).c_str(),
                         MOVEFILE_REPLACE_EXISTING);
    // Reached only when this call created the temporary file itself, so a file that was already
    // there under that name is not deleted.
    if (!ok) DeleteFileW(wide(tempPath).c_str());
    return ok;
}

bool CheckedFolder::rename(const std::string& from, const std::string& to) const {
    if (!isOpen() || !isPlainName(from) || !isPlainName(to)) return false;
    const std::string source = path_ + '\\' + from;
    // Only an existing plain file is renamed; a missing source, a link or a folder gives false. An
    // existing target is replaced.
    const DWORD attributes = GetFileAttributesW(wide(source).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    return MoveFileExW(wide(source).c_str(), wide((path_ + '\\' + to)).c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool CheckedFolder::remove(const std::string& name) const {
    if (!isOpen() || !isPlainName(name)) return false;
    if (DeleteFileW(wide((path_ + '\\' + name)).c_str())) return true;
    // A file that is already gone counts as removed, so calling this twice succeeds both times.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// An empty result stands for a folder that is not open, a name that is not plain, or a link;
// otherwise fileIdentity supplies the text.
std::string CheckedFolder::identity(const std::string& name) const {
    if (!isOpen() || !isPlainName(name)) return {};
    const std::string path = path_ + '\\' + name;
    if (isReparsePoint(path)) return {};
    return fileIdentity(path);
}

} // namespace kestrel::platform
