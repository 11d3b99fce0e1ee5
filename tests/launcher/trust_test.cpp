// The POSIX trust check and checked folders on real files: owners and modes set as root, so that
// "another user" is a real uid (skipped, visibly, when not root).
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kestrel::platform::CheckedFolder;
using kestrel::platform::untrustedReason;
namespace fs = std::filesystem;

namespace {

constexpr uid_t other = 61002; // a uid no account uses: the other user

class Trust : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
        // Below the working folder (the build tree), not the machine's shared temporary folder.
        root = fs::absolute("trust-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directory(root);
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        // The whole walk must pass for the fixture's own folder, or every case below says nothing.
        ASSERT_EQ(untrustedReason(root.string()), "") << "run the tests from a folder no one else can change";
    }
    void TearDown() override {
        if (!root.empty()) fs::remove_all(root);
    }

    fs::path dir(const std::string& name, mode_t mode, uid_t owner = 0) {
        const fs::path p = root / name;
        fs::create_directories(p);
        EXPECT_EQ(chmod(p.c_str(), mode), 0);
        EXPECT_EQ(lchown(p.c_str(), owner, 0), 0);
        return p;
    }
    fs::path file(const fs::path& p, mode_t mode, uid_t owner = 0) {
        std::ofstream(p) << "x";
        EXPECT_EQ(chmod(p.c_str(), mode), 0);
        EXPECT_EQ(lchown(p.c_str(), owner, 0), 0);
        return p;
    }
    fs::path link(const fs::path& at, const fs::path& to, uid_t owner = 0) {
        fs::create_symlink(to, at);
        EXPECT_EQ(lchown(at.c_str(), owner, 0), 0);
        return at;
    }
};

TEST_F(Trust, EachPartOfTheResolvedPathMustBeOwnedAndClosed) {
    const fs::path shared = dir("shared", 01777);   // like the system's temporary folder
    const fs::path mine = dir("shared/mine", 0755); // a folder of the user's in it
    const fs::path theirs = dir("shared/theirs", 0755, other);
    const fs::path open = dir("open", 0777); // world-writable, not sticky
    dir("open/inside", 0755);
    const fs::path otherSticky = dir("othersticky", 01777, other);
    dir("othersticky/inside", 0755);
    const fs::path group = dir("group", 0775);
    file(mine / "ok", 0644);
    file(mine / "groupfile", 0664);
    file(mine / "theirfile", 0644, other);
    link(mine / "linkok", mine / "ok");
    link(mine / "linktheirs", theirs);
    link(mine / "theirlink", mine / "ok", other);
    link(mine / "relative", "../mine/./ok");
    link(shared / "looped", shared / "looped");

    const std::pair<fs::path, bool> cases[] = {
        {shared, true}, // sticky and root's
        {mine, true},
        {mine / "ok", true},
        {mine / "linkok", true},
        {mine / "relative", true},
        {mine / ".." / "mine" / "ok", true},
        {theirs, false},
        {mine / "linktheirs", false}, // the link is ours, its target another user's
        {mine / "theirlink", false},  // the link itself is another user's
        {open, false},
        {open / "inside", false},        // below a folder anyone may rename things in
        {otherSticky / "inside", false}, // sticky, but its owner may rename what is in it
        {group, false},
        {mine / "groupfile", false},
        {mine / "theirfile", false},
        {mine / "missing", false},
        {shared / "looped", false},
        {mine / "ok" / "below", false}, // a file is no folder
    };
    for (const auto& [path, trusted] : cases) {
        const std::string reason = untrustedReason(path.string());
        EXPECT_EQ(reason.empty(), trusted) << path << ": " << reason;
    }
    // The reason names the part at fault, for the trace.
    EXPECT_NE(untrustedReason((open / "inside").string()).find(open.string()), std::string::npos);
}

TEST_F(Trust, CheckedFolderRefusesUntrustedFoldersAndMakesMissingOnesPrivate) {
    const fs::path mine = dir("mine", 0755);
    std::string reason;
    CheckedFolder made = CheckedFolder::open((mine / "cache").string(), true, reason);
    ASSERT_TRUE(made.isOpen()) << reason;
    struct stat st;
    ASSERT_EQ(stat((mine / "cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const fs::path open = dir("open", 0777);
    EXPECT_FALSE(CheckedFolder::open((open / "cache").string(), true, reason).isOpen());
    EXPECT_FALSE(fs::exists(open / "cache")) << "nothing is made in an untrusted folder";
    dir("planted", 0700, other);
    EXPECT_FALSE(CheckedFolder::open((root / "planted").string(), true, reason).isOpen());
    EXPECT_NE(reason.find("61002"), std::string::npos) << reason;
    EXPECT_FALSE(CheckedFolder::open((mine / "absent").string(), false, reason).isOpen());
}

TEST_F(Trust, CheckedFolderNeverWritesOrReadsThroughALinkOrSomethingNotRegular) {
    const fs::path mine = dir("mine", 0700);
    const fs::path victim = file(root / "victim", 0600);
    std::string reason;
    CheckedFolder folder = CheckedFolder::open(mine.string(), false, reason);
    ASSERT_TRUE(folder.isOpen()) << reason;

    link(mine / "planted.tmp", victim);
    EXPECT_FALSE(folder.write("record", "planted.tmp", "new"));
    link(mine / "linked", victim);
    EXPECT_FALSE(folder.read("linked", 100));
    EXPECT_EQ(folder.identity("linked"), "");
    EXPECT_FALSE(folder.rename("linked", "moved"));
    ASSERT_EQ(mkfifo((mine / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(folder.read("fifo", 100)); // and returns at once
    EXPECT_TRUE(folder.remove("linked"));
    EXPECT_TRUE(fs::exists(victim)) << "the link goes, not its target";
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");

    EXPECT_TRUE(folder.write("record", "record.1.tmp", "text\n"));
    EXPECT_EQ(folder.read("record", 100).value_or("?"), "text\n");
    EXPECT_FALSE(folder.read("record", 4)) << "larger than the limit";
    EXPECT_FALSE(fs::exists(mine / "record.1.tmp"));
    EXPECT_NE(folder.identity("record"), "");
    EXPECT_FALSE(folder.write("../escape", "t", "x"));
}

TEST_F(Trust, ACheckedFolderSwappedAfterTheCheckIsNoLongerAtItsPath) {
    const fs::path mine = dir("mine", 0700);
    std::string reason;
    CheckedFolder folder = CheckedFolder::open(mine.string(), false, reason);
    ASSERT_TRUE(folder.isOpen()) << reason;
    EXPECT_TRUE(folder.stillAt());
    fs::rename(mine, root / "moved");
    dir("elsewhere", 0700);
    link(mine, root / "elsewhere");
    EXPECT_FALSE(folder.stillAt());
    // Work goes on in the folder that was checked, wherever it is now.
    EXPECT_TRUE(folder.write("f", "f.tmp", "x"));
    EXPECT_TRUE(fs::exists(root / "moved" / "f"));
    EXPECT_FALSE(fs::exists(root / "elsewhere" / "f"));
}

} // namespace
