// kestrel-pack's command line, refusals and edits, the resource section's survival of strip, and
// the launcher's reading of damaged resource sections; kestrel-pe-pack's reading and writing of
// Windows executables, damaged and hostile ones among them.
#include "common/bytes.h"
#include "common/elf_section.h"
#include "common/resource_block.h"
#include "harness.h"
#include "pe_fixture.h"
#include "pe_format.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using harness::Sandbox;

namespace {

namespace fs = std::filesystem;
namespace bytes = kestrel::bytes;

// `v` as `n` little-endian bytes.
std::string le(std::uint64_t v, int n) {
    // Least significant byte first: le(10, 2) gives 0A 00, and le(0x04034b50, 4) gives 50 4B 03
    // 04, which begins with the letters "PK".
    std::string s;
    bytes::appendLe(s, n, v);
    return s;
}

// True when the folder holds nothing whose name starts with `prefix` (no output, no temporary).
bool noneStartsWith(const std::string& folder, const std::string& prefix) {
    // Looks at the folder's own entries and not inside subfolders. rfind with position 0 can match
    // at the start of the name alone, so it works as a prefix test. With "out" the output itself
    // counts as a hit; with "out." it may exist and just its dotted neighbours count. A folder
    // that does not exist throws, which fails the test.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return false;
    return true;
}

// One row of the refusal table: a command line, the exit status it must give and a piece of the
// message it must print.
struct Refusal {
    const char* name;
    std::vector<std::string> args; // after IN OUT; "@" is replaced by the sandbox root
    // A leading "@" stands for the sandbox root here too; the FIFO row needs it because its path
    // is known only at run time.
    std::string in;                // "" = the stub
    std::string message;           // expected part of the message
    int status;                    // 1 failed, 2 usage
};

class PackerRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PackerRefuses, WithAMessageAndWritesNothing) {
    const Refusal& c = GetParam();
    Sandbox s;
    // Two bytes are enough for a jar here: --allow-incomplete is on each of these command lines,
    // and with it the packer does not refuse a JAR for its contents.
    harness::writeFile(s.path("jar"), "PK");
    ASSERT_EQ(mkfifo(s.path("fifo").c_str(), 0600), 0); // no writer: opening it for reading waits
    // Only the "@" is dropped, so the slash has to come from the row: "@/fifo" becomes the root
    // followed by "/fifo".
    const std::string in = c.in.rfind("@", 0) == 0 ? s.root() + c.in.substr(1) : c.in;
    // The row's arguments come after IN, OUT and --allow-incomplete, so a further plain word is a
    // third positional and an option at the end of the row is the last thing on the command line.
    std::vector<std::string> args{in.empty() ? harness::stubPath() : in, s.path("out"), "--allow-incomplete"};
    for (std::string a : c.args) {
        if (a.rfind("@", 0) == 0) a = s.root() + a.substr(1);
        args.push_back(a);
    }
    const auto r = s.pack(args);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Messages belong on standard error; standard output stays empty on a refusal.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(noneStartsWith(s.root(), "out"));
}

// Status 2 goes with a command line that is wrong in itself, status 1 with files that cannot be
// used. Several rows sit just past a limit: a name of 33 characters where 32 are allowed, and a
// Java version of 0 or 1000. The lambda at the end turns the row's name into part of the test's
// name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Packer, PackerRefuses,
    testing::Values(
        Refusal{"MissingInputFile", {"--file", "JAR", "@/no-such.jar"}, "", "cannot read", 1},
        Refusal{"MissingStub", {"--file", "JAR", "@/jar"}, "/no/such/stub", "cannot read", 1},
        Refusal{"InputIsAFolder", {"--file", "JAR", "@/jar"}, "/tmp", "not a regular file", 1},
        Refusal{"InputIsAFifo", {"--file", "JAR", "@/jar"}, "@/fifo", "/fifo: not a regular file", 1},
        Refusal{"FileIsAFifo", {"--file", "JAR", "@/fifo"}, "", "/fifo: not a regular file", 1},
        Refusal{"FileIsADevice", {"--file", "JAR", "/dev/zero"}, "", "/dev/zero: not a regular file", 1},
        Refusal{"FileIsATerminal", {"--file", "JAR", "/dev/tty"}, "", "cannot read /dev/tty: ", 1},
        Refusal{"NotTheLauncher", {"--file", "JAR", "@/jar"}, "/bin/true", "not a kestrel launcher", 1},
        Refusal{"NameOver32", {"--text", std::string(33, 'N'), "x"}, "", "longer than 32", 2},
        Refusal{"NameNotPrintable", {"--text", "BAD\tNAME", "x"}, "", "printable ASCII", 2},
        Refusal{"NameWithABlank", {"--text", "A B", "x"}, "", "printable ASCII", 2},
        Refusal{"NameNotAscii", {"--text", "名前", "x"}, "", "printable ASCII", 2},
        Refusal{"UnknownOption", {"--frobnicate", "JAR"}, "", "unknown option --frobnicate", 2},
        Refusal{"MissingOperand", {"--file", "JAR"}, "", "needs NAME", 2},
        Refusal{"ThirdPositional", {"extra"}, "", "unexpected argument extra", 2},
        Refusal{"MinJavaMissing", {"--min-java"}, "", "--min-java needs a major version", 2},
        Refusal{"MinJavaNotANumber", {"--min-java", "1.8"}, "", "--min-java needs", 2},
        Refusal{"MinJavaZero", {"--min-java", "0"}, "", "--min-java needs", 2},
        Refusal{"MinJavaHuge", {"--min-java", "1000"}, "", "--min-java needs", 2}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(Packer, HelpVersionAndUsageErrors) {
    Sandbox s;
    const auto help = s.pack({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: kestrel-pack IN OUT", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--allow-incomplete"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    // --help wins wherever it stands, and nothing is written.
    EXPECT_EQ(s.pack({harness::stubPath(), s.path("out"), "--help"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(s.path("out")));

    const auto version = s.pack({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the program's name is compared, so a new version number leaves the test passing.
    EXPECT_EQ(version.out.rfind("kestrel-pack ", 0), 0u) << version.out;

    // No arguments at all, then IN without OUT. Both are usage errors, so the usage text goes to
    // standard error with status 2, whereas --help prints it to standard output with status 0. The
    // first element is spelled out in full because the type of the list is deduced from it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {harness::stubPath()}}) {
        const auto r = s.pack(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage: kestrel-pack"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// An output that cannot be replaced (a folder stands there) stays as it was, and no temporary
// file is left beside it.
TEST(Packer, LeavesTheOutputAsItWasWhenItCannotBeReplaced) {
    Sandbox s;
    harness::makeDirs(s.path("out"));
    // The file inside shows whether the folder was emptied or swapped on the way to the failure;
    // its content is compared at the end.
    harness::writeFile(s.path("out/kept"), "kept");
    const auto r = s.pack({harness::stubPath(), s.path("out"), "--allow-incomplete"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot write " + s.path("out")), std::string::npos) << r.err;
    EXPECT_EQ(harness::readFile(s.path("out/kept")), "kept");
    // The prefix has a dot because the folder "out" itself must still be there and would match
    // plain "out".
    EXPECT_TRUE(noneStartsWith(s.root(), "out.")); // no temporary beside it
}

// A read-only output is a file someone meant to keep: replaced only when asked.
TEST(Packer, ReplacesAReadOnlyOutputOnlyWithForce) {
    Sandbox s;
    harness::writeFile(s.path("out"), "kept");
    // The folder around it stays writable, and renaming a new file over a read-only one needs no
    // more than that. A replacement by rename would therefore go through unless the packer looks
    // at the file's own mode first.
    chmod(s.path("out").c_str(), 0444);
    const std::vector<std::string> args{harness::stubPath(), s.path("out"), "--allow-incomplete"};
    const auto refused = s.pack(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(s.path("out") + " is read-only; --force replaces it"), std::string::npos)
        << refused.err;
    EXPECT_EQ(harness::readFile(s.path("out")), "kept");

    // The same command with one word added, so the different result can come from --force alone.
    std::vector<std::string> forced = args;
    forced.push_back("--force");
    EXPECT_EQ(s.pack(forced).exitCode, 0);
    EXPECT_GT(fs::file_size(s.path("out")), 4u); // the stub, no longer "kept"
    EXPECT_TRUE(noneStartsWith(s.root(), "out."));
}

// Every end the packer can see leaves neither its scratch folder nor a temporary output: a failed
// objcopy, a write beyond the file size limit, and the ending signals while objcopy runs (it is
// ended too).
TEST(Packer, LeavesNothingBehindOnAnyEnd) {
    // One way for a run to end, and the status the test must then see.
    struct End {
        const char* name;
        int signal;            // sent once objcopy runs; 0: none
        std::string fileLimit; // prlimit --fsize; "" for none
        // A negative value means the packer died of that signal, for example -15 for SIGTERM on
        // Linux. After cleaning up it must still end by the signal, not with an ordinary exit
        // status.
        int status;            // exit status, or -signal
    };
    // BIG is 3000000 bytes. A limit of 2000000 is already too small for the packer to write that
    // much, while 5000000 lets BIG through and stops the larger file that objcopy writes. The
    // second of these rows tests what its name says only while objcopy's output is larger than
    // 5000000 bytes.
    const End ends[] = {
        {"objcopy fails", 0, "", 1},
        {"file size limit, the packer's write", 0, "2000000", 1},
        {"file size limit, objcopy's write", 0, "5000000", 1},
        {"SIGTERM", SIGTERM, "", -SIGTERM},
        {"SIGINT", SIGINT, "", -SIGINT},
        {"SIGHUP", SIGHUP, "", -SIGHUP},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.name);
        // A new sandbox for each round, so a leftover found at the end belongs to this ending and
        // not to an earlier one.
        Sandbox s;
        // TMPDIR points to "tmp", and "dest" is to hold the output alone. Both start empty, so
        // checking that they are empty again covers any leftover, whatever its name.
        harness::makeDirs(s.path("tmp"));
        harness::makeDirs(s.path("dest"));
        harness::writeFile(s.path("big"), std::string(3000000, 'B'));
        // Stands in for objcopy: leaves a file of its own in the scratch folder, then fails at once
        // or waits to be ended; the real one runs for the size limits.
        const std::string pidFile = s.path("objcopy.pid");
        // The empty loop leaves the last argument in $last, which is taken as objcopy's output
        // path, and a file is left beside it. The process number is written under another name and
        // then moved, so the test never sees the pid file half written. "exec" keeps the number
        // valid: sleep takes over the shell's process instead of becoming its child.
        harness::writeFile(s.path("objcopy"), "#!/bin/sh\nfor last; do :; done\necho partial >\"$last.tmp\"\n"
                                              "echo $$ >" +
                                                  pidFile + ".new && mv " + pidFile + ".new " + pidFile +
                                                  "\n" + (e.signal != 0 ? "exec sleep 60\n" : "exit 1\n"));
        chmod(s.path("objcopy").c_str(), 0755);
        std::vector<std::string> args{
            harness::stubPath(), s.path("dest/out"), "--allow-incomplete", "--file", "BIG", s.path("big")};
        std::string program = harness::packerPath();
        // prlimit sets the limit and then runs the packer, and objcopy inherits it. The arguments
        // become --fsize=2000000, "--", the packer, the stub and so on; "--" keeps prlimit from
        // reading the packer's options as its own. Writing past the limit raises SIGXFSZ, which
        // ends a process by default, so the expected status of 1 also requires the packer to
        // outlive that signal.
        if (!e.fileLimit.empty()) {
            args.insert(args.begin(), {"--fsize=" + e.fileLimit, "--", program});
            program = "/usr/bin/prlimit";
        }
        std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"TMPDIR", s.path("tmp")}};
        // With a size limit the variable stays unset, and the packer uses the real objcopy.
        if (e.fileLimit.empty()) env["OBJCOPY"] = s.path("objcopy");
        harness::Process p = harness::start(program, args, env);
        int objcopy = 0;
        if (e.signal != 0) {
            for (int i = 0; i < 3000 && !fs::exists(pidFile); ++i) usleep(10000);
            ASSERT_TRUE(fs::exists(pidFile));
            objcopy = std::stoi(harness::readFile(pidFile));
            // The signal goes to the packer's process alone and not to a process group, so objcopy
            // ends only if the packer sees to it. Without a size limit there is no prlimit in
            // between, and p.pid is the packer itself.
            kill(p.pid, e.signal);
        }
        const auto r = harness::finishWithin(p, 60);
        EXPECT_EQ(r.exitCode, e.status) << r.err;
        // The iterator is dereferenced only when the check has failed, when the folder has at
        // least one entry to name. On an empty folder it would be the end iterator.
        EXPECT_TRUE(fs::is_empty(s.path("tmp"))) << fs::directory_iterator(s.path("tmp"))->path();
        EXPECT_TRUE(fs::is_empty(s.path("dest")));
        if (objcopy != 0) {
            // Signal 0 delivers nothing and just asks whether the process exists. One that has
            // ended but was not yet waited for still counts as existing, so objcopy must have been
            // collected too.
            EXPECT_NE(kill(objcopy, 0), 0) << "objcopy still runs";
        }
    }
}

// A zip archive of stored entries, as a fixture for the archive checks.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Two strings grow side by side: `local` takes each entry's header, name and content,
    // `central` the matching directory records. The archive is the first, then the second, then
    // the end record, which points back to the directory.
    auto u16 = [](std::uint32_t v) { return le(v, 2); };
    auto u32 = [](std::uint32_t v) { return le(v, 4); };
    std::string local, central;
    for (const auto& [name, content] : entries) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
        const std::uint32_t crc = kestrel::resblock::crc32(bytes, content.size());
        // The 26 bytes that a local header and a directory record have in common, from the needed
        // version to the extra field's length. Method 0 means stored, so the compressed and the
        // plain size are the same number.
        const std::string common = u16(10) + u16(0) + u16(0) + u32(0) + u32(crc) +
                                   u32(std::uint32_t(content.size())) + u32(std::uint32_t(content.size())) +
                                   u16(std::uint32_t(name.size())) + u16(0);
        // This must come before `local` grows, because local.size() is at this moment the offset
        // of the entry's own header. In stored.jar the first entry gets 0 and the second 97: 30
        // bytes of header, 20 of name and 47 of manifest.
        central += u32(0x02014b50) + u16(10) + common + u16(0) + u16(0) + u16(0) + u32(0) +
                   u32(std::uint32_t(local.size())) + name;
        local += u32(0x04034b50) + common + name + content;
    }
    // The directory starts where the local part ends, so local.size() now serves as the
    // directory's offset.
    return local + central + u32(0x06054b50) + u16(0) + u16(0) + u16(std::uint32_t(entries.size())) +
           u16(std::uint32_t(entries.size())) + u32(std::uint32_t(central.size())) +
           u32(std::uint32_t(local.size())) + u16(0);
}

// One command line for the content checks. A row with a refusal is run twice: it must fail as
// given and succeed once --allow-incomplete is added.
struct Contents {
    const char* name;
    std::vector<std::string> args; // resources; "@x" is the sandbox file x
    std::string refusal;           // "" = accepted
};

class PackerChecksContents : public testing::TestWithParam<Contents> {};

// The archive and class files of the build, and small fixtures beside them.
TEST_P(PackerChecksContents, RefusesWhatCouldOnlyFailUnlessAllowed) {
    const Contents& c = GetParam();
    Sandbox s;
    const std::string manifest = "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n";
    harness::writeFile(s.path("stored.jar"), zipOf({{"META-INF/MANIFEST.MF", manifest}, {"a", "b"}}));
    harness::writeFile(s.path("folder-first.jar"),
                       zipOf({{"meta-inf/", ""}, {"meta-inf/manifest.mf", manifest}}));
    // A manifest line that starts with a space continues the one before it, so the value reads
    // "app.Main" across two lines.
    harness::writeFile(s.path("continued.jar"),
                       zipOf({{"META-INF/MANIFEST.MF", "Main-Class: app.\n Main\n"}}));
    harness::writeFile(s.path("manifest-late.jar"),
                       zipOf({{"a.class", "x"}, {"META-INF/MANIFEST.MF", manifest}}));
    // The folder entry alone must not pass for the manifest.
    harness::writeFile(s.path("no-manifest.jar"), zipOf({{"a.class", "x"}, {"META-INF/", ""}}));
    // The blank line ends the main section. The Main-Class after it belongs to the section of the
    // entry "a" and does not count.
    harness::writeFile(s.path("no-main.jar"), zipOf({{"META-INF/MANIFEST.MF",
                                                      "Manifest-Version: 1.0\n\nName: a\nMain-Class: x\n"}}));
    harness::writeFile(s.path("empty-main.jar"), zipOf({{"META-INF/MANIFEST.MF", "Main-Class: \n"}}));
    // The first 100 bytes still begin like a zip archive, but the directory at the end is gone.
    // The row therefore expects the complaint about the manifest and not the one about the file
    // being no archive.
    harness::writeFile(s.path("cut.jar"), harness::readFile(VELKOR_JAR).substr(0, 100));
    // Starts with "PK" but goes on with a space, so a check of the first two letters alone would
    // take it for an archive.
    harness::writeFile(s.path("text"), "PK not really");
    std::vector<std::string> args{harness::stubPath(), s.path("out")};
    for (std::string a : c.args) {
        // Unlike in PackerRefuses, what follows the "@" is a path relative to the sandbox, without
        // a leading slash: "@text" is the file "text".
        if (a.rfind("@", 0) == 0) a = s.path(a.substr(1));
        args.push_back(a);
    }
    const auto r = s.pack(args);
    if (c.refusal.empty()) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(fs::exists(s.path("out")));
        return;
    }
    // Without the option the refusal must name both the flaw and --allow-incomplete, and must
    // leave no output behind.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--allow-incomplete"), std::string::npos) << r.err;
    EXPECT_TRUE(noneStartsWith(s.root(), "out"));
    // The same command with the option added must succeed, which shows that nothing but the
    // contents stood in the way the first time.
    args.push_back("--allow-incomplete");
    EXPECT_EQ(s.pack(args).exitCode, 0);
    EXPECT_TRUE(fs::exists(s.path("out")));
}

// Six arguments that give a row both runtime classes, leaving the jar as the one thing in doubt.
// It is a macro because its commas must become separate elements of the row's braced list; a path
// macro and the literal after it join into one string.
#define CLASSES                                                                                              \
    "--file", "LOADER", RUNTIME_CLASSES "/Loader.class", "--file", "TOOLKIT", RUNTIME_CLASSES "/Toolkit.class"
// Rows with an empty last field must be accepted. JarRemoved adds and removes the same name in one
// command and must end up without it. The last row shows that kestrel-pack tells names apart by
// case: "jar" does not count as JAR.
INSTANTIATE_TEST_SUITE_P(
    Packer, PackerChecksContents,
    testing::Values(
        Contents{"TheEditor", {"--file", "JAR", VELKOR_JAR, CLASSES}, ""},
        Contents{"StoredManifest", {"--file", "JAR", "@stored.jar", CLASSES}, ""},
        Contents{"AfterItsFolderAnyCase", {"--file", "JAR", "@folder-first.jar", CLASSES}, ""},
        Contents{"ContinuedValue", {"--file", "JAR", "@continued.jar", CLASSES}, ""},
        Contents{"NoJar", {CLASSES}, "no JAR resource"},
        Contents{"JarRemoved", {"--file", "JAR", VELKOR_JAR, CLASSES, "--remove", "JAR"}, "no JAR resource"},
        Contents{"JarNotAZip", {"--file", "JAR", "@text", CLASSES}, "JAR is not a zip archive"},
        Contents{"JarCut", {"--file", "JAR", "@cut.jar", CLASSES}, "no readable manifest"},
        Contents{"ManifestNotFirst", {"--file", "JAR", "@manifest-late.jar", CLASSES}, ""},
        Contents{"NoManifest", {"--file", "JAR", "@no-manifest.jar", CLASSES}, "no readable manifest"},
        Contents{"MainClassOutsideTheMainSection",
                 {"--file", "JAR", "@no-main.jar", CLASSES},
                 "names no Main-Class"},
        Contents{"EmptyMainClass", {"--file", "JAR", "@empty-main.jar", CLASSES}, "names no Main-Class"},
        Contents{"LoaderNoClassFile",
                 {"--file", "JAR", VELKOR_JAR, "--file", "LOADER", "@text", "--file", "TOOLKIT",
                  RUNTIME_CLASSES "/Toolkit.class"},
                 "LOADER is not a class file"},
        Contents{"NoToolkit",
                 {"--file", "JAR", VELKOR_JAR, "--file", "LOADER", RUNTIME_CLASSES "/Loader.class"},
                 "no TOOLKIT resource"},
        Contents{"LowerCaseNamesAreOtherNames", {"--file", "jar", VELKOR_JAR, CLASSES}, "no JAR resource"}),
    [](const testing::TestParamInfo<Contents>& info) { return std::string(info.param.name); });
#undef CLASSES

// What packaging tools do to an executable: the resources stay usable after each.
TEST(Packer, ResourcesSurviveStrip) {
    // "@" stands for the packed executable and "@.packed" for the copy beside it. The last command
    // installs that copy over the original and strips it on the way, as an install step would.
    const std::vector<std::vector<std::string>> strippers{
        {"strip", "@"},
        {"strip", "--strip-all", "@"},
        {"strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note", "@"},
        {"install", "-s", "-m", "0755", "@.packed", "@"},
    };
    for (const auto& command : strippers) {
        Sandbox s;
        s.installRuntime("app/jre");
        s.packFull("app/velkor");
        // The source for the install command; the strip commands work on the executable itself and
        // ignore it.
        fs::copy_file(s.path("app/velkor"), s.path("app/velkor.packed"));
        const auto before = fs::file_size(s.path("app/velkor"));
        std::vector<std::string> args;
        for (const std::string& a : command)
            args.push_back(a.rfind("@", 0) == 0 ? s.path("app/velkor") + a.substr(1) : a);
        // The first word names the tool. It is copied before being erased from the arguments,
        // since the program is passed separately.
        const std::string program = "/usr/bin/" + args[0];
        args.erase(args.begin());
        const auto stripped = harness::run(program, args, {{"PATH", "/usr/bin:/bin"}});
        ASSERT_EQ(stripped.exitCode, 0) << command[0] << ": " << stripped.err;
        // If the file had not shrunk, the tool would have removed nothing and the launch below
        // would prove nothing.
        EXPECT_LT(fs::file_size(s.path("app/velkor")), before) << command[0];
        const auto r = s.launch("app/velkor");
        EXPECT_EQ(r.exitCode, 0) << command[0] << ": " << r.err;
        const auto log = s.log();
        // The logged size follows the resource's length: the next test packs 40 bytes as TOOLKIT
        // and expects size=40. Finding the line therefore shows that the whole resource was read
        // back, not merely that the section was found.
        EXPECT_NE(std::find(log.begin(), log.end(), "DefineClass Toolkit size=12"), log.end()) << command[0];
        // A stripped executable is a valid packer input again.
        EXPECT_EQ(s.pack({s.path("app/velkor"), s.path("app/again"), "--allow-incomplete"}).exitCode, 0);
    }
}

TEST(Packer, ReplacesAndRemovesEntriesOfAPackedExecutable) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    harness::writeFile(s.path("toolkit2"), std::string(40, 'T'));
    // Input and output are the same path, so the executable is replaced by its own edited version.
    // Removing ABSENT, a name it does not hold, must not be an error.
    const auto r =
        s.pack({s.path("app/velkor"), s.path("app/velkor"), "--file", "TOOLKIT", s.path("toolkit2"),
                "--remove", "FILELOG", "--remove", "ABSENT", "--allow-incomplete"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(s.path("app/velkor").c_str(), &st), 0);
    // The result replaces a program, so it must come out executable by its owner.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_TRUE(noneStartsWith(s.path("app"), "velkor."));
    const auto launched = s.launch("app/velkor");
    EXPECT_EQ(launched.exitCode, 0) << launched.err;
    const auto log = s.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "DefineClass Toolkit size=40"), log.end());
    // With FILELOG removed, no line of the launcher's log may mention the class any more.
    for (const auto& line : log) EXPECT_EQ(line.find("FileLogStream"), std::string::npos);
    // Packing again does not grow the executable: the old section is replaced, not kept.
    const auto before = fs::file_size(s.path("app/velkor"));
    ASSERT_EQ(s.pack({s.path("app/velkor"), s.path("again"), "--allow-incomplete"}).exitCode, 0);
    EXPECT_EQ(fs::file_size(s.path("again")), before);
}

// The place of the resource section in a packed file.
kestrel::elf::Range sectionOf(const std::string& file) {
    const auto r = kestrel::elf::findSection(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                             kestrel::elf::resourceSection);
    // A missing section is recorded as a failure but does not stop the test: an ASSERT cannot be
    // used in a function that returns a value. Callers go on with a default Range.
    EXPECT_TRUE(r);
    return r.value_or(kestrel::elf::Range{});
}

TEST(Packer, RefusesADamagedBlock) {
    Sandbox s;
    s.packFull("app/velkor");
    std::string bytes = harness::readFile(s.path("app/velkor"));
    const auto section = sectionOf(bytes);
    // The section ends with the four CRC bytes, and this is the second of them. XOR with a value
    // other than zero is certain to change the byte, whatever it was.
    bytes[section.offset + section.size - 3] ^= 0x55; // inside the manifest CRC
    harness::writeFile(s.path("damaged"), bytes);
    const auto r = s.pack({s.path("damaged"), s.path("out"), "--allow-incomplete"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("damaged resource block"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(s.path("out")));
}

// A block whose manifest is made hostile but carries a matching CRC.
std::string blockWith(const std::vector<unsigned char>& manifest, std::uint32_t count, std::uint32_t dataSize,
                      const std::string& data) {
    // A block is the data, then the manifest, then a trailer of 28 bytes: 8 of marker and five
    // 4-byte numbers. Counted back from the end, the CRC is at 4, the manifest size at 8, the data
    // size at 12 and the entry count at 16. The CRC covers the manifest alone, and count and data
    // size are passed in freely, so they can contradict it while the CRC still matches.
    auto u32 = [](std::uint32_t v) { return le(v, 4); };
    std::string out = data + std::string(manifest.begin(), manifest.end());
    out += "KSTRLRES" + u32(1) + u32(count) + u32(dataSize) + u32(std::uint32_t(manifest.size())) +
           u32(kestrel::resblock::crc32(manifest.data(), manifest.size()));
    return out;
}

std::vector<unsigned char> entry(const std::string& name, std::uint32_t offset, std::uint32_t size) {
    // One byte of name length, the name, then offset and size of 4 bytes each: entry("TOOLKIT",
    // 60, 10) takes 16 bytes. The length byte would wrap for names over 255; the longest used here
    // is 33.
    std::vector<unsigned char> m{static_cast<unsigned char>(name.size())};
    for (char c : name) m.push_back(static_cast<unsigned char>(c));
    for (std::uint32_t v : {offset, size}) bytes::appendLe(m, 4, v);
    return m;
}

// Offset of the header of the section named `name` in a 64-bit ELF file.
std::size_t sectionHeaderOf(const std::string& f, const std::string& name) {
    // This local `le` reads a number from the file and hides the outer `le`, which builds one.
    auto le = [&](std::size_t at, int n) { return std::size_t(bytes::readLe(f.data() + at, n)); };
    // Fields of the 64-bit ELF header: where the section headers start, how many there are, and
    // which of them describes the table of section names.
    const std::size_t shoff = le(40, 8), count = le(60, 2), names = le(62, 2);
    // Headers are 64 bytes each, and the section's file offset is at 24. With the names in section
    // 5, the value is read from shoff + 320 + 24.
    const std::size_t table = le(shoff + 64 * names + 24, 8);
    // Each header begins with its name's offset in the table. The comparison takes in the
    // terminating zero, so ".kestrel.res" compares 13 bytes and a longer name that merely begins
    // the same way does not match.
    for (std::size_t i = 0; i < count; ++i)
        if (f.compare(table + le(shoff + 64 * i, 4), name.size() + 1, name.c_str(), name.size() + 1) == 0)
            return shoff + 64 * i;
    ADD_FAILURE() << "no section " << name;
    return 0;
}

TEST(ResourceBlock, DamagedOrHostileSectionsMeanNoResources) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const std::string packed = harness::readFile(s.path("app/velkor"));
    const auto place = sectionOf(packed);
    // An intact block, from which the variants below are cut or patched.
    const std::string block = packed.substr(place.offset, place.size);
    const std::string stub = harness::readFile(harness::stubPath());
    // The stub with `content` as its resource section (under `name`), written by objcopy.
    int made = 0;
    // Each call uses a new number, so its files do not overwrite those of earlier calls. The rest
    // of the executable stays in order, and what goes wrong later is down to the section's
    // content, name or number.
    auto withSection = [&](const std::string& content, const std::string& name = ".kestrel.res",
                           const std::string& base = harness::stubPath()) {
        const std::string in = s.path("content" + std::to_string(++made));
        harness::writeFile(in, content);
        const auto r =
            harness::run("/usr/bin/objcopy", {"--add-section", name + "=" + in, base, in + ".exe"}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return harness::readFile(in + ".exe");
    };
    auto concat = [](std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Changes one number of the trailer, counted back from the block's end: 8 is the manifest
    // size, 12 the data size, 16 the entry count. The manifest and its CRC still agree, so a
    // reader that relied on the CRC alone would believe the number.
    auto trailerPatched = [&](std::size_t fromEnd, std::uint32_t value) {
        std::string b = block;
        bytes::writeLe(b.data() + b.size() - fromEnd, 4, value);
        return withSection(b);
    };
    // Patches the packed file itself and leaves the block intact, so only the section header is
    // wrong. Field 24 is the section's file offset and field 32 its size, both 8 bytes wide.
    auto headerPatched = [&](std::size_t field, std::uint64_t value) {
        std::string f = packed;
        const std::size_t h = sectionHeaderOf(f, ".kestrel.res");
        bytes::writeLe(f.data() + h + field, 8, value);
        return f;
    };
    // The section twice: a second one added to the packed file under another name, then renamed
    // in the name table.
    auto twice = [&] {
        harness::writeFile(s.path("packed"), packed);
        std::string f = withSection(block, ".kestrel.rex", s.path("packed"));
        // Both names have 12 characters, so changing the last one, at index 11, renames the
        // section without moving anything. The search runs from the end of the file, towards the
        // name table.
        const std::size_t at = f.rfind(".kestrel.rex");
        f[at + 11] = 's';
        return f;
    };
    // The crafted blocks share these 64 bytes of data, and their trailers state the true size 64,
    // so the fault lies in the entries or their count.
    const std::string data(64, 'd');
    // An entry at 60 of 10 bytes ends at 70, past the 64 there are. The huge one is chosen for
    // overflow: 1 + 0xFFFFFFFF is 0 in 32 bits, so a check that adds offset and size at that width
    // would accept it. The repeated name has two valid, separate ranges, leaving the name as the
    // sole fault. The cut inside the data keeps the 28-byte trailer, so the block still ends as it
    // should.
    const std::vector<std::pair<const char*, std::string>> variants{
        {"block truncated by one byte", withSection(block.substr(0, block.size() - 1))},
        {"block cut inside the data", withSection(block.substr(0, 100) + block.substr(block.size() - 28))},
        {"garbled manifest",
         [&] {
             // 40 bytes from the end is 12 bytes before the trailer, inside the manifest. The
             // stored CRC is left as it was and no longer matches.
             std::string b = block;
             b[b.size() - 40] ^= 0x20;
             return withSection(b);
         }()},
        {"data size beyond the section", trailerPatched(12, 0xFFFFFF00u)},
        {"manifest size beyond the section", trailerPatched(8, 0x7FFFFFFFu)},
        {"entry count out of reach", trailerPatched(16, 0xFFFFFFFFu)},
        {"entry past the data", withSection(blockWith(entry("TOOLKIT", 60, 10), 1, 64, data))},
        {"entry of huge size", withSection(blockWith(entry("TOOLKIT", 1, 0xFFFFFFFFu), 1, 64, data))},
        {"zero-length name", withSection(blockWith(entry("", 0, 4), 1, 64, data))},
        {"name over 32", withSection(blockWith(entry(std::string(33, 'A'), 0, 4), 1, 64, data))},
        {"repeated name",
         withSection(blockWith(concat(entry("TOOLKIT", 0, 4), entry("TOOLKIT", 4, 4)), 2, 64, data))},
        {"count larger than the manifest", withSection(blockWith(entry("TOOLKIT", 0, 4), 2, 64, data))},
        {"bytes left over",
         withSection(blockWith(concat(entry("TOOLKIT", 0, 4), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 64, data))},
        {"empty section", withSection("")},
        {"section of another name", withSection(block, ".kestrel.other")},
        {"the section twice", twice()},
        {"section beyond the end of the file", headerPatched(24, packed.size() - 10)},
        {"section size beyond the end of the file", headerPatched(32, 0x7FFFFFFFFFFFull)},
        {"file cut before its section headers", packed.substr(0, packed.size() - 1)},
        {"no section at all", stub},
        {"a block appended after the image, as earlier packers wrote", stub + block},
    };
    for (const auto& [what, bytes] : variants) {
        // Each variant takes the place of the executable while the runtime beside it stays, so the
        // launches differ in the executable alone.
        harness::writeFile(s.path("app/velkor"), bytes);
        fs::permissions(s.path("app/velkor"), fs::perms::owner_all);
        const auto r = s.launch("app/velkor");
        // No resources: the VM starts, then the first required class is missing.
        EXPECT_EQ(r.exitCode, 253) << what << "\n" << r.err;
        // Standard error is compared whole and letter for letter, so an extra warning about the
        // damaged section would fail the test as well.
        EXPECT_EQ(r.err, "velkor: Fialed to define class: Toolkit\n") << what;
    }
}

// The Windows format, on executables built by pefixture: icons, a version block and numbered
// RCDATA pass through; the named RCDATA entries are the packer's.
namespace pe {

using pefixture::Bytes;
using pefixture::language;
using pefixture::named;
using pefixture::numbered;
using Entries = std::vector<kestrel::pack::Resource>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// RCDATA (type 10) first, its first entry JAR, then an icon and a version block.
Bytes fixture(const pefixture::Layout& layout = {}) {
    // The order matters: the damage rows find their targets by position. Root entries 0, 1 and 2
    // are types 10, 3 and 16; below type 10, entry 0 is JAR, 1 is EXTFLAGS and 2 is the numbered
    // one. The explicit length 5 keeps the zero byte at the end of "LAZY".
    return pefixture::image({numbered(10, {named(u"JAR", {language(0x411, "OLD-JAR")}),
                                           named(u"EXTFLAGS", {language(0x411, std::string("LAZY\0", 5))}),
                                           numbered(7, {language(0x411, "NUMBERED-RCDATA")})}),
                             numbered(3, {numbered(1, {language(0x411, "ICON-BYTES")})}),
                             numbered(16, {numbered(1, {language(0x411, "VERSION-BYTES")})})},
                            layout);
}

// The result of a read, or of a read and a write. `entries` holds what was found in the input,
// also after pack(), and not what was written.
struct Outcome {
    bool ok;
    std::string error;
    Entries entries;
};

Outcome read(const Bytes& file) {
    const auto format = kestrel::pack::makePeFormat();
    Outcome o;
    o.ok = format->read(file, o.entries, o.error);
    return o;
}

// Reads `file` and writes it back with `entries`.
Outcome pack(const Bytes& file, const Entries& entries, Bytes& output) {
    const auto format = kestrel::pack::makePeFormat();
    Outcome o;
    // The order is fixed: write() gets no input file as an argument and works from what read()
    // left in the format object. If read() refuses, write() is not reached and the output stays as
    // it was.
    o.ok = format->read(file, o.entries, o.error) && format->write(entries, output, o.error);
    return o;
}

bool contains(const Bytes& file, const std::string& text) {
    const Bytes wanted = bytesOf(text);
    return std::search(file.begin(), file.end(), wanted.begin(), wanted.end()) != file.end();
}

using Texts = std::vector<std::pair<std::string, std::string>>;

Texts namesAndTexts(const Entries& entries) {
    Texts out;
    for (const auto& e : entries) out.push_back({e.name, std::string(e.bytes.begin(), e.bytes.end())});
    // Sorted so that two lists compare equal whatever order their entries were given or stored in.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(PeFormat, ReplacesItsEntriesAndKeepsEveryOtherResource) {
    for (const bool pe64 : {false, true})
        for (const bool sectionAfter : {false, true}) {
            SCOPED_TRACE(std::string(pe64 ? "PE32+" : "PE32") + (sectionAfter ? ", .reloc after" : ""));
            // 0x400 leaves the headers room for one more section header, which the case with a
            // section after the resources needs. A row of PeFormatRefuses uses 0x200 to take that
            // room away.
            const pefixture::Layout layout{pe64, 0x400, sectionAfter};
            const Bytes in = fixture(layout);
            const auto before = read(in);
            ASSERT_TRUE(before.ok) << before.error;
            EXPECT_EQ(namesAndTexts(before.entries),
                      (Texts{{"EXTFLAGS", std::string("LAZY\0", 5)}, {"JAR", "OLD-JAR"}}));

            const std::string jar = "PK-THE-NEW-ARCHIVE";
            // EXTFLAGS is left out on purpose. The list replaces the packer's entries as a whole,
            // so a name missing from it must be gone afterwards, while the numbered resources
            // stay.
            const Entries entries{{"TOOLKIT", bytesOf("TK")}, {"JAR", bytesOf(jar)}};
            Bytes out;
            const auto packed = pack(in, entries, out);
            ASSERT_TRUE(packed.ok) << packed.error;
            const auto after = read(out);
            ASSERT_TRUE(after.ok) << after.error;
            EXPECT_EQ(namesAndTexts(after.entries), namesAndTexts(entries));
            // The run of C3 bytes is not among the resources of fixture(), so the check also
            // covers a part of the image outside the resource tree.
            for (const char* kept : {"ICON-BYTES", "VERSION-BYTES", "NUMBERED-RCDATA", "\xC3\xC3\xC3\xC3"})
                EXPECT_TRUE(contains(out, kept)) << kept;
            // The archive's data is the file's last, followed by alignment only.
            const auto jarAt = std::search(out.begin(), out.end(), jar.begin(), jar.end());
            ASSERT_NE(jarAt, out.end());
            const auto tail = std::size_t(out.end() - jarAt) - jar.size();
            EXPECT_LT(tail, pefixture::fileAlignment);
            EXPECT_TRUE(std::all_of(jarAt + jar.size(), out.end(), [](unsigned char c) { return c == 0; }));
            // A section after the resources gets a new resource section, appended; otherwise the
            // section is rebuilt where it is.
            const std::uint32_t sections = pefixture::get(in, pefixture::coff + 2, 2);
            EXPECT_EQ(pefixture::get(out, pefixture::coff + 2, 2), sections + (sectionAfter ? 1 : 0));
            // When a section is appended the old one still counts in the section table, and the
            // name .unused must then appear in the file; when the section is rebuilt in place it
            // must not.
            EXPECT_EQ(contains(out, ".unused"), sectionAfter);

            // Packing the output again with the same entries rebuilds it in place, byte for byte.
            Bytes again;
            // The resources are now in the last section in both cases, so no further section may
            // be added, and repeated packing does not make the file grow.
            ASSERT_TRUE(pack(out, entries, again).ok);
            EXPECT_EQ(again, out);
        }
}

// Empty data lies at the section's very end when it is the last: still read back.
TEST(PeFormat, GivesAnExecutableWithoutResourcesItsResourceSection) {
    for (const std::string jar : {"PK", ""}) {
        const Bytes in = pefixture::image({});
        Bytes out;
        const auto packed = pack(in, {{"JAR", bytesOf(jar)}}, out);
        ASSERT_TRUE(packed.ok) << packed.error;
        // An input without resources is no error: reading succeeds and finds nothing.
        EXPECT_TRUE(packed.entries.empty());
        const auto after = read(out);
        EXPECT_TRUE(after.ok) << after.error;
        EXPECT_EQ(namesAndTexts(after.entries), namesAndTexts({{"JAR", bytesOf(jar)}}));
    }
}

// A damaged input, a hostile one, or one the packer cannot write into: refused with a message,
// never read or written beyond its bytes, nor looped over or multiplied without bound.
struct Damage {
    const char* name;
    // Changes the fixture's bytes in place, after it was built with the row's layout and before it
    // is read.
    std::function<void(Bytes&)> damage;
    std::string message;
    pefixture::Layout layout = {};
    bool removeSignature = false;
};

// The file offset of a place in the resource tree of fixture(): `path` entries down from the root
// (the last one's entry), `field` bytes into it.
std::size_t treeAt(const Bytes& f, std::vector<int> path, std::size_t field = 0) {
    // Field 20 of a section header is the file offset of its data. The default layout is assumed,
    // so the result holds for rows that leave `layout` alone.
    const std::size_t rsrc = pefixture::get(f, pefixture::sectionHeader({}, 1) + 20, 4);
    // A directory is 16 bytes of header and then entries of 8 bytes: name or number first, offset
    // second. The top bit of the offset marks a subdirectory and is masked off before following
    // it. For {0, 1, 0} the walk goes through the RCDATA type and EXTFLAGS to its language entry;
    // for {1} with field 4 it stops at once, at rsrc + 16 + 8 + 4. `path` must not be empty.
    std::size_t dir = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        dir = pefixture::get(f, rsrc + dir + 16 + 8 * path[i] + 4, 4) & 0x7FFFFFFF;
    return rsrc + dir + 16 + 8 * path.back() + field;
}

// The data entry of the first resource (RCDATA JAR).
std::size_t dataEntry(const Bytes& f) {
    const std::size_t rsrc = pefixture::get(f, pefixture::sectionHeader({}, 1) + 20, 4);
    // The language entry's offset leads to data and not to a subdirectory, so its top bit is clear
    // and needs no mask. In the data entry itself the address comes first and the size 4 bytes
    // later.
    return rsrc + pefixture::get(f, treeAt(f, {0, 0, 0}, 4), 4);
}

void set32(Bytes& f, std::size_t at, std::uint32_t v) { pefixture::put(f, at, v, 4); }

class PeFormatRefuses : public testing::TestWithParam<Damage> {};

TEST_P(PeFormatRefuses, WithAMessage) {
    const Damage& c = GetParam();
    Bytes f = fixture(c.layout);
    c.damage(f);
    const auto format = kestrel::pack::makePeFormat();
    format->removeSignature = c.removeSignature;
    Entries entries;
    std::string error;
    Bytes out;
    const Entries written{{"JAR", bytesOf("PK")}, {"TOOLKIT", bytesOf("TK")}};
    // Either step may refuse; the test asks only that one of them does, with the expected message
    // and without output.
    const bool ok = format->read(f, entries, error) && format->write(written, out, error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
}

using pefixture::coff;
using pefixture::optional;
// Fields used from here on: 8 is the section's size in memory, 12 its address, 16 its size in the
// file and 20 its file offset.
const std::size_t rsrcHeader = pefixture::sectionHeader({}, 1);

// Offsets into the optional header are those of PE32: alignments at 32 and 36, the number of
// directories at 92 and the directories from 96 on, 8 bytes each, so that resources are at 96 + 16
// and certificates at 96 + 32. Many values are chosen to wrap: a header at 0xFFFFFFF0 plus 24
// bytes is 8 in 32 bits, well inside the file. DirectoryLoop sets the subdirectory bit with offset
// 0, which leads the root back to itself.
INSTANTIATE_TEST_SUITE_P(
    PeFormat, PeFormatRefuses,
    testing::Values(
        Damage{"Empty", [](Bytes& f) { f.clear(); }, "no MZ header"},
        Damage{"CutInTheDosHeader", [](Bytes& f) { f.resize(40); }, "no MZ header"},
        Damage{"NoPeSignature", [](Bytes& f) { f[coff - 4] = 'X'; }, "no PE signature"},
        Damage{"PeHeaderBeyondTheFile", [](Bytes& f) { set32(f, 0x3C, 0xFFFFFFF0u); }, "truncated"},
        Damage{"CutInTheOptionalHeader", [](Bytes& f) { f.resize(0x100); }, "truncated"},
        Damage{"SectionTableBeyondTheFile", [](Bytes& f) { pefixture::put(f, coff + 2, 0xFFFF, 2); },
               "truncated"},
        Damage{"NotPe32", [](Bytes& f) { pefixture::put(f, optional, 0x107, 2); }, "not a PE32 or PE32+"},
        Damage{"OptionalHeaderShort", [](Bytes& f) { pefixture::put(f, coff + 16, 16, 2); }, "too short"},
        Damage{"NoResourceDirectory", [](Bytes& f) { set32(f, optional + 92, 2); },
               "resource directory entry"},
        Damage{"FileAlignmentZero", [](Bytes& f) { set32(f, optional + 36, 0); }, "alignment"},
        Damage{"FileAlignmentHuge", [](Bytes& f) { set32(f, optional + 36, 0x80000000u); }, "alignment"},
        Damage{"SectionAlignmentNotAPower", [](Bytes& f) { set32(f, optional + 32, 0x1800); }, "alignment"},
        Damage{"SectionBeyondTheFile", [](Bytes& f) { set32(f, rsrcHeader + 20, 0xFFFFFF00u); },
               "beyond the end of the file"},
        Damage{"SectionOfHugeSize", [](Bytes& f) { set32(f, rsrcHeader + 16, 0xFFFFFFFFu); },
               "beyond the end of the file"},
        Damage{"SectionInsideTheHeaders", [](Bytes& f) { set32(f, rsrcHeader + 20, 0); },
               "inside its headers"},
        Damage{"ResourcesOutsideEverySection", [](Bytes& f) { set32(f, optional + 96 + 16, 0x900000); },
               "outside every section"},
        Damage{"DirectoryLoop", [](Bytes& f) { set32(f, treeAt(f, {0}, 4), 0x80000000u); }, "damaged"},
        Damage{"TwoEntriesShareADirectory",
               [](Bytes& f) { set32(f, treeAt(f, {1}, 4), pefixture::get(f, treeAt(f, {0}, 4), 4)); },
               "damaged"},
        Damage{"TwoEntriesShareTheirData",
               [](Bytes& f) {
                   // EXTFLAGS now points to the data entry of JAR. Each offset is valid taken
                   // alone; the fault is that two entries lead to the same place.
                   set32(f, treeAt(f, {0, 1, 0}, 4), pefixture::get(f, treeAt(f, {0, 0, 0}, 4), 4));
               },
               "damaged"},
        Damage{"EntryCountBeyondTheSection",
               [](Bytes& f) { pefixture::put(f, treeAt(f, {0}) - 4, 0xFFFF, 2); }, "damaged"},
        Damage{"NameBeyondTheSection",
               [](Bytes& f) {
                   // The top bit says that the entry has a text name; the rest, 0x7FFFFF00, puts
                   // that name far outside the section.
                   set32(f, treeAt(f, {0, 0}), 0xFFFFFF00u);
               },
               "damaged"},
        Damage{
            "NameLongerThanTheSection",
            [](Bytes& f) {
                const std::size_t rsrc = pefixture::get(f, rsrcHeader + 20, 4);
                // The name starts with its length in 2-byte characters. Its place stays valid, but
                // 65535 characters would take 131070 bytes, more than the section holds.
                pefixture::put(f, rsrc + (pefixture::get(f, treeAt(f, {0, 0}), 4) & 0x7FFFFFFF), 0xFFFF, 2);
            },
            "damaged"},
        Damage{"DataEntryBeyondTheSection",
               [](Bytes& f) {
                   // The top bit is clear, so this still reads as a pointer to data, but one far
                   // outside the section.
                   set32(f, treeAt(f, {0, 0, 0}, 4), 0x7FFFFFF0u);
               },
               "damaged"},
        Damage{"DirectoryWhereDataIs",
               [](Bytes& f) {
                   // The top bit turns the language entry into a subdirectory, one level deeper
                   // than the tree goes, and offset 0 makes it the root again.
                   set32(f, treeAt(f, {0, 0, 0}, 4), 0x80000000u);
               },
               "damaged"},
        Damage{"DataOfHugeSize", [](Bytes& f) { set32(f, dataEntry(f) + 4, 0xFFFFFFF0u); },
               "outside the file"},
        Damage{"DataOutsideEverySection", [](Bytes& f) { set32(f, dataEntry(f), 0x7000000); },
               "outside the file"},
        Damage{"Signed", [](Bytes& f) { pefixture::sign(f, {}, "CERT"); }, "is signed"},
        // Unsigning cuts the file at the certificate table: never inside the image.
        Damage{"SignatureInsideTheImage",
               [](Bytes& f) {
                   // The table runs from 0x400 to the end of the file, so it ends where a real one
                   // would. Only its start is wrong, and cutting there would take part of the
                   // image along.
                   set32(f, optional + 96 + 32, 0x400);
                   set32(f, optional + 96 + 36, std::uint32_t(f.size() - 0x400));
               },
               "cannot be removed",
               {},
               true},
        Damage{"SignatureAsTheWholeFile",
               [](Bytes& f) {
                   // Cutting at offset 0 would leave an empty file.
                   set32(f, optional + 96 + 32, 0);
                   set32(f, optional + 96 + 36, std::uint32_t(f.size()));
               },
               "cannot be removed",
               {},
               true},
        Damage{"NoRoomForAnotherSectionHeader",
               [](Bytes&) {},
               "no room for another section header",
               {false, 0x200, true}},
        // The new section would start at 4 GiB: beyond what a PE image can address.
        Damage{"NoAddressLeftForTheResources",
               [](Bytes& f) {
                   // Moves the last section up to 0xFFFFF000 with a size of 0x1000. Its end is
                   // 0x100000000, which is 0 in 32 bits, so an unchecked sum would place the new
                   // section at the start of the image.
                   const std::size_t reloc = pefixture::sectionHeader({}, 2);
                   set32(f, reloc + 12, 0xFFFFF000u);
                   set32(f, reloc + 8, 0x1000);
               },
               "do not fit",
               {false, 0x400, true}}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(PeFormat, RemovesASignatureOnlyWhenAsked) {
    Bytes in = fixture();
    pefixture::sign(in, {}, "THE-CERTIFICATE");
    // The same file is refused while removal has not been asked for, so the success below is due
    // to the flag.
    EXPECT_FALSE(read(in).ok);
    const auto format = kestrel::pack::makePeFormat();
    // Set before read(), because reading is already where a signed file is refused.
    format->removeSignature = true;
    Entries entries;
    std::string error;
    Bytes out;
    ASSERT_TRUE(format->read(in, entries, error) && format->write(entries, out, error)) << error;
    EXPECT_NE(format->notice.find("signature was removed"), std::string::npos) << format->notice;
    EXPECT_FALSE(contains(out, "THE-CERTIFICATE"));
    // Both the offset and the size of the certificate directory must be cleared; otherwise the
    // file would still point to a table that was cut off.
    EXPECT_EQ(pefixture::get(out, pefixture::directory({}, 4), 4), 0u);
    EXPECT_EQ(pefixture::get(out, pefixture::directory({}, 4) + 4, 4), 0u);
    EXPECT_TRUE(read(out).ok); // no longer signed
}

// The packer itself, on this host: a Windows executable packed from Linux.
TEST(PePacker, PacksAWindowsExecutableHere) {
    Sandbox s;
    // The first layout field selects PE32+, so the program is run on the 64-bit form.
    const Bytes in = fixture({true});
    harness::writeFile(s.path("app.exe"), std::string(in.begin(), in.end()));
    harness::writeFile(s.path("jar"), "PK-ARCHIVE");
    // The resource is named in lower case here and comes back as JAR, in place of the old one;
    // kestrel-pack treats the two as different names.
    const auto r = harness::run(KESTREL_PE_PACK,
                                {s.path("app.exe"), s.path("out.exe"), "--allow-incomplete", "--file", "jar",
                                 s.path("jar"), "--text", "VMARGS", "-Xmx1g", "--remove", "EXTFLAGS"},
                                {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string out = harness::readFile(s.path("out.exe"));
    // --text stores a terminating zero: "-Xmx1g" is 6 characters and the resource 7 bytes.
    // EXTFLAGS, removed on the command line, must not be listed.
    EXPECT_EQ(namesAndTexts(read(bytesOf(out)).entries),
              (Texts{{"JAR", "PK-ARCHIVE"}, {"VMARGS", std::string("-Xmx1g\0", 7)}}));

    const auto version = harness::run(KESTREL_PE_PACK, {"--version"}, {});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("kestrel-pe-pack ", 0), 0u) << version.out;
    // A signed copy of the same input. The refusal must point to the option that allows it and
    // leave no output file.
    Bytes signedIn = in;
    pefixture::sign(signedIn, {true}, "CERT");
    harness::writeFile(s.path("signed.exe"), std::string(signedIn.begin(), signedIn.end()));
    const auto refused =
        harness::run(KESTREL_PE_PACK, {s.path("signed.exe"), s.path("out2.exe"), "--allow-incomplete"}, {});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--remove-signature"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(s.path("out2.exe")));
}

} // namespace pe

} // namespace
