// Runtime discovery and the VM option list, for each layout around the executable.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using harness::Sandbox;

namespace {

// Tests that hand launch no PATH expect this value back at the end of the VM's PATH and of
// java.library.path, so it has to equal what the launched process starts with.
const std::string basePath = "/usr/bin:/bin";

// A runtime in jvm/jdk whose java is reached through the link bin/java, as the system's
// default runtime is.
void installJavaOnPath(Sandbox& s) {
    // Creating the link throws if bin/java already exists, so call this once per sandbox. The
    // tests expect the runtime to follow from where the link leads: bin/java resolves to
    // jvm/jdk/bin/java, which makes jvm/jdk the runtime's root.
    s.installRuntime("jvm/jdk");
    harness::makeDirs(s.path("jvm/jdk/bin"));
    harness::makeDirs(s.path("bin"));
    // Empty content will do, because the expectations rest on where the file lies and on its
    // execute permission, not on what it would print.
    harness::writeFile(s.path("jvm/jdk/bin/java"), "");
    std::filesystem::permissions(s.path("jvm/jdk/bin/java"), std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(s.path("jvm/jdk/bin/java"), s.path("bin/java"));
}

// JAVA_HOME starts out pointing elsewhere, so finding the local jre in it afterwards shows that a
// runtime beside the executable replaces the inherited value.
TEST(Options, SideBySideRuntimeInTheExeDir) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.installRuntime("jre"); // one level up loses against the exe dir's own
    s.packFull("app/velkor");
    s.launch("app/velkor", {}, {{"JAVA_HOME", "/elsewhere"}});
    const std::string app = s.path("app");
    const std::string jre = app + "/jre";
    // The full comparison pins the order of the five basic options. Later tests rely on it by
    // index: 2 is the class path, 3 the extension folders, 4 the library path, and whatever is
    // added starts at 5.
    EXPECT_EQ(s.options(), (std::vector<std::string>{
                               "-Djava.application.path=" + app,
                               "-Djava.application.name=velkor",
                               "-Djava.class.path=" + app,
                               "-Djava.ext.dirs=" + app + ":" + jre + "/lib/ext",
                               "-Djava.library.path=" + app + ":" + basePath,
                           }));
    EXPECT_EQ(s.vmEnv("JAVA_HOME"), jre);
    EXPECT_EQ(s.vmEnv("PATH"), jre + "/lib/server:" + basePath);
}

TEST(Options, SideBySideRuntimeInTheParentDir) {
    Sandbox s;
    s.installRuntime("jre");
    s.packFull("app/velkor");
    const auto r = s.launch("app/velkor");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // at() throws on a list that is too short, so a VM that never got its options fails the test
    // instead of reading past the end.
    EXPECT_EQ(s.options().at(3), "-Djava.ext.dirs=" + s.path("app") + ":" + s.path("jre/lib/ext"));
    EXPECT_EQ(s.vmEnv("JAVA_HOME"), s.path("jre"));
}

// Lib folders are listed in two orders. The options name the exe dir's lib before the one above,
// while in PATH the upper one comes first. As the library path ends with the whole PATH, both
// folders appear in it twice.
TEST(Options, LibFoldersBesideAndOneLevelUp) {
    Sandbox s;
    s.installRuntime("app/jre");
    harness::makeDirs(s.path("app/lib"));
    harness::makeDirs(s.path("lib"));
    s.packFull("app/velkor");
    s.launch("app/velkor");
    const std::string app = s.path("app"), own = s.path("app/lib"), up = s.path("lib");
    const auto o = s.options();
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(o[2], "-Djava.class.path=" + app + ":" + own + ":" + up);
    // The runtime's own lib/ext comes last, after the same three folders that make up the class
    // path.
    EXPECT_EQ(o[3], "-Djava.ext.dirs=" + app + ":" + own + ":" + up + ":" + app + "/jre/lib/ext");
    // PATH already holds both lib folders (the one up in front) when it is read.
    EXPECT_EQ(o[4],
              "-Djava.library.path=" + app + ":" + own + ":" + up + ":" + up + ":" + own + ":" + basePath);
    // The VM folder heads PATH here but is missing from the library path in o[4], so PATH must
    // gain it only after that option has been built.
    EXPECT_EQ(s.vmEnv("PATH"), app + "/jre/lib/server:" + up + ":" + own + ":" + basePath);
}

TEST(Options, PolicyFileAddsTheSecurityManagerBeforeVmArgs) {
    Sandbox s;
    s.installRuntime("app/jre");
    harness::writeFile(s.path("app/velkor.policy"), "grant {};\n");
    // A new option starts only where a blank is followed by a dash. The text therefore yields
    // three options, and the blank in "a b" stays within its value.
    s.packFull("app/velkor", {"--text", "VMARGS", "-Xmx64m -Dwith.space=a b -Dlast=1"});
    s.launch("app/velkor");
    const auto o = s.options();
    // Five basic options, two for the policy and three from VMARGS make ten. The assertion also
    // guards the indexing below it.
    ASSERT_EQ(o.size(), 10u);
    EXPECT_EQ(o[5], "-Djava.security.manager");
    EXPECT_EQ(o[6], "-Djava.security.policy=" + s.path("app/velkor.policy"));
    EXPECT_EQ(o[7], "-Xmx64m");
    EXPECT_EQ(o[8], "-Dwith.space=a b");
    EXPECT_EQ(o[9], "-Dlast=1");
}

// The application name keeps the extension (tool.bin), whereas the policy is looked up with the
// extension replaced (tool.policy). An empty policy file counts too: its presence alone adds both
// options, giving seven.
TEST(Options, PolicyIsNamedAfterTheBaseName) {
    Sandbox s;
    s.installRuntime("app/jre");
    harness::writeFile(s.path("app/tool.policy"), "");
    s.packFull("app/tool.bin");
    s.launch("app/tool.bin");
    const auto o = s.options();
    ASSERT_EQ(o.size(), 7u);
    EXPECT_EQ(o[1], "-Djava.application.name=tool.bin");
    EXPECT_EQ(o[6], "-Djava.security.policy=" + s.path("app/tool.policy"));
}

// The VM reads the policy by its name: a folder or a FIFO there would fail or hold up its start.
TEST(Options, PolicyThatIsNoRegularFileIsPassedOver) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    for (const bool fifo : {false, true}) {
        // The folder from the first pass has to go before the second, since mkfifo fails on a path
        // that exists. On the first pass there is nothing to remove, which remove_all accepts.
        std::filesystem::remove_all(s.path("app/velkor.policy"));
        if (fifo)
            ASSERT_EQ(mkfifo(s.path("app/velkor.policy").c_str(), 0600), 0);
        else
            harness::makeDirs(s.path("app/velkor.policy"));
        EXPECT_EQ(s.launch("app/velkor").exitCode, 0);
        // Five options mean that neither the security manager nor the policy option was added.
        EXPECT_EQ(s.options().size(), 5u) << fifo;
    }
}

TEST(Options, VmArgsFollowTheLauncherOptions) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor", {"--text", "VMARGS", "-Da=1 -Db=2 -Dc=3"});
    s.launch("app/velkor");
    const auto o = s.options();
    ASSERT_EQ(o.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(o.begin() + 5, o.end()),
              (std::vector<std::string>{"-Da=1", "-Db=2", "-Dc=3"}));
}

TEST(Options, EveryVmArgIsPassedBeyondSixtyFour) {
    std::string text;
    // The first item gets no leading blank, because text starting with " -" would yield an extra
    // empty option in front. The result reads "-Dn0=x -Dn1=x" and so on, 100 options that join the
    // five basic ones.
    for (int i = 0; i < 100; ++i) text += (i ? " -Dn" : "-Dn") + std::to_string(i) + "=x";
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor", {"--text", "VMARGS", text});
    s.launch("app/velkor");
    const auto o = s.options();
    ASSERT_EQ(o.size(), 105u);
    EXPECT_EQ(o.back(), "-Dn99=x");
}

TEST(Options, VmArgsWithoutTerminatorStayInsideTheResource) {
    Sandbox s;
    s.installRuntime("app/jre");
    // The file holds exactly these 19 characters with no zero byte after them, so the end of the
    // last option can come only from the resource's size.
    harness::writeFile(s.path("vmargs"), " -Dfirst -Dsecond  ");
    s.packFull("app/velkor", {"--file", "VMARGS", s.path("vmargs")});
    s.launch("app/velkor");
    const auto o = s.options();
    ASSERT_EQ(o.size(), 8u);
    // Cutting at each blank before a dash leaves the empty text ahead of the first cut as an
    // option of its own. The two blanks at the end have no dash after them and stay part of
    // "-Dsecond  ".
    EXPECT_EQ(o[5], "");
    EXPECT_EQ(o[6], "-Dfirst");
    EXPECT_EQ(o[7], "-Dsecond  ");
}

TEST(Options, InstalledRuntimeFromJavaHome) {
    Sandbox s;
    // The folder is called jdk, not jre, so the search beside the executable and one level up
    // finds nothing and JAVA_HOME gets its turn.
    s.installRuntime("jdk");
    s.packFull("app/velkor");
    const std::string home = s.path("jdk");
    s.launch("app/velkor", {}, {{"JAVA_HOME", home}});
    const auto o = s.options();
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(o[3], "-Djava.ext.dirs=" + s.path("app") + ":" + home + "/lib/ext");
    EXPECT_EQ(s.vmEnv("JAVA_HOME"), home); // as inherited
    EXPECT_EQ(s.vmEnv("PATH"), home + "/lib/server:" + basePath);
}

TEST(Options, InstalledRuntimeFromJavaOnPath) {
    Sandbox s;
    installJavaOnPath(s);
    s.packFull("app/velkor");
    const std::string path = s.path("bin") + ":" + basePath;
    // A JAVA_HOME without a VM library does not stop the search.
    harness::makeDirs(s.path("not-a-runtime"));
    const std::string noRuntime = s.path("not-a-runtime");
    // Three ways for JAVA_HOME to fail: no value, a folder that does not exist, and a folder
    // without a VM library. In each case the search has to go on to PATH.
    for (const std::string& home : {std::string(), std::string("/no/such/folder"), noRuntime}) {
        const auto r = s.launch("app/velkor", {}, {{"PATH", path}, {"JAVA_HOME", home}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(s.options().at(3),
                  "-Djava.ext.dirs=" + s.path("app") + ":" + s.path("jvm/jdk") + "/lib/ext");
        // Unlike a runtime beside the executable, one found through PATH leaves JAVA_HOME as it
        // was, even when the value is useless. The empty value reaches the VM as no variable at
        // all.
        EXPECT_EQ(s.vmEnv("JAVA_HOME"), home.empty() ? "<unset>" : home);
    }
}

TEST(Options, DebugTraceTellsHowTheRuntimeWasFoundAndWhatTheVmGot) {
    Sandbox s;
    installJavaOnPath(s);
    harness::makeDirs(s.path("not-a-runtime"));
    s.packFull("app/velkor", {"--text", "VMARGS", "-Xmx64m"});
    const std::string app = s.path("app"), jdk = s.path("jvm/jdk");
    const std::map<std::string, std::string> env{{"PATH", s.path("bin") + ":" + basePath},
                                                 {"JAVA_HOME", s.path("not-a-runtime")}};
    auto traced = env;
    traced["KESTREL_DEBUG"] = "1";
    const auto r = s.launch("app/velkor", {}, traced);
    EXPECT_EQ(r.exitCode, 0);
    const std::string k = "kestrel: ";
    // Comparing the whole text pins the search order as well: exe dir, parent dir, JAVA_HOME,
    // PATH. The three hook entries show up in the trace but are not among the options that the
    // sandbox reports, which is why other tests count five.
    EXPECT_EQ(r.err,
              k + "runtime passed over (beside the executable): " + app + "/jre: no such folder\n" + k +
                  "runtime passed over (beside the executable): " + s.root() + "/jre: no such folder\n" + k +
                  "runtime passed over (JAVA_HOME): " + s.path("not-a-runtime") + ": holds no libjvm.so\n" +
                  k + "runtime chosen (PATH): " + jdk + "\n" + k + "VM folder: " + jdk + "/lib/server\n" + k +
                  "VM library: " + jdk + "/lib/server/libjvm.so\n" + k + "VM option: vfprintf (hook)\n" + k +
                  "VM option: exit (hook)\n" + k + "VM option: abort (hook)\n" + k +
                  "VM option: -Djava.application.path=" + app + "\n" + k +
                  "VM option: -Djava.application.name=velkor\n" + k + "VM option: -Djava.class.path=" + app +
                  "\n" + k + "VM option: -Djava.ext.dirs=" + app + ":" + jdk + "/lib/ext\n" + k +
                  "VM option: -Djava.library.path=" + app + ":" + s.path("bin") + ":" + basePath + "\n" + k +
                  "VM option: -Xmx64m\n");
    // Without it (or with another value) nothing is written and the VM gets the same options.
    const auto traceOptions = s.options();
    // The empty item leaves the variable out altogether, while "0" sets it. Starting from a fresh
    // copy of env keeps everything else equal to the traced run.
    for (const char* value : {"", "0"}) {
        auto quiet = env;
        if (*value != '\0') quiet["KESTREL_DEBUG"] = value;
        const auto q = s.launch("app/velkor", {}, quiet);
        EXPECT_EQ(q.err, "") << value;
        EXPECT_EQ(s.options(), traceOptions) << value;
    }
}

TEST(Options, ModularRuntimeGetsNoExtensionFolders) {
    Sandbox s;
    s.installRuntime("app/jre");
    // The presence of lib/modules marks the runtime as modular, so an empty file is enough. The
    // extension option is then left out rather than passed empty, and the library path moves up to
    // index 3.
    harness::writeFile(s.path("app/jre/lib/modules"), "");
    s.packFull("app/velkor");
    s.launch("app/velkor");
    const auto o = s.options();
    ASSERT_EQ(o.size(), 4u);
    // rfind with position 0 tries a match at the start only, so it works as a "starts with" test.
    for (const auto& opt : o) EXPECT_EQ(opt.rfind("-Djava.ext.dirs", 0), std::string::npos);
}

TEST(Options, NoEmptyEntryNamesTheWorkingDirectory) {
    // Without PATH: the VM folder alone, and no trailing separator in the library path.
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    s.launch("app/velkor", {}, {{"PATH", ""}});
    // An empty entry in PATH stands for the current directory, so a separator with nothing after
    // it would add that directory to the search.
    EXPECT_EQ(s.vmEnv("PATH"), s.path("app/jre/lib/server"));
    EXPECT_EQ(s.options().at(4), "-Djava.library.path=" + s.path("app"));

    // No runtime found, yet a VM library reachable by plain name: the list options stay empty
    // and PATH gains no empty entry.
    Sandbox t;
    // This folder name is not one the launcher looks for, so the runtime can be reached only
    // through LD_LIBRARY_PATH, by the dynamic loader.
    t.installRuntime("elsewhere");
    t.packFull("app/velkor");
    const auto r = t.launch(
        "app/velkor", {}, {{"LD_LIBRARY_PATH", t.path("elsewhere/lib/server")}, {"PATH", t.path("no-java")}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The three list options keep their places as empty strings, so the count stays at five even
    // without a runtime folder.
    EXPECT_EQ(t.options(), (std::vector<std::string>{"-Djava.application.path=" + t.path("app"),
                                                     "-Djava.application.name=velkor", "", "", ""}));
    EXPECT_EQ(t.vmEnv("PATH"), t.path("no-java"));
}

} // namespace

TEST(Options, UserOptionsFileFollowsVmArgs) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor", {"--text", "VMARGS", "-Xmx64m -Da=packed"});
    harness::writeFile(s.path("app/velkor.vmoptions"),
                       "# more memory\n-Xmx512m\n\nnot-an-option\n-Da=user\n");
    const auto r = s.launch("app/velkor", {}, {{"KESTREL_DEBUG", "1"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto o = s.options();
    ASSERT_EQ(o.size(), 9u);
    // Repeated settings are all passed on and none is merged. Since HotSpot lets the last of
    // several equal settings win, putting the user's lines after the packed ones lets -Xmx512m
    // override -Xmx64m.
    EXPECT_EQ(std::vector<std::string>(o.begin() + 5, o.end()),
              (std::vector<std::string>{"-Xmx64m", "-Da=packed", "-Xmx512m", "-Da=user"}));
    EXPECT_NE(r.err.find("kestrel: options file: " + s.path("app/velkor.vmoptions") + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kestrel: options file: line 4 skipped, not an option: not-an-option\n"),
              std::string::npos)
        << r.err;
}

// Nothing but a regular file is read, and nothing at the path holds up the start: a FIFO without
// a writer and a terminal would block an open that waits.
TEST(Options, UserOptionsFileThatIsNoOptionListIsNotRead) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const std::string file = s.path("app/velkor.vmoptions");
    // The first member selects how the file is made, and for the /dev entries it is also the
    // target of the link. The second is text the trace has to contain.
    const std::pair<const char*, const char*> cases[] = {
        {"oversize", "bytes, not read"},
        {"folder", "is a folder, not read"},
        {"fifo", "is not a regular file, not read"},
        {"device", "is not a regular file, not read"}, // the null device, this user's alone
        // Devices every user may write are passed over before any read.
        {"/dev/null", "velkor.vmoptions passed over"},
        {"/dev/tty", "velkor.vmoptions passed over"},
    };
    for (const auto& [kind, trace] : cases) {
        // remove_all does not follow symbolic links, so after a /dev case only the link goes and
        // the device itself stays.
        std::filesystem::remove_all(file);
        const std::string what = kind;
        if (what == "oversize") {
            // The file is 9 + 71680 = 71689 bytes long and opens with a valid option. Had even its
            // start been read, a sixth option would show up below.
            harness::writeFile(file, "-Xmx512m\n" + std::string(70 * 1024, '#'));
        } else if (what == "folder") {
            harness::makeDirs(file);
        } else if (what == "fifo") {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else if (what == "device") {
            // Creating a device node takes privileges that an ordinary user lacks. The case is
            // then skipped before its expectations instead of failing.
            if (mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                std::cout << "device case skipped: mknod needs root\n";
                continue;
            }
        } else {
            std::filesystem::create_symlink(what, file);
        }
        // Options logged by the previous case would otherwise satisfy the count below even if the
        // VM never started in this one.
        std::filesystem::remove(s.path("vm.log"));
        harness::Process p = s.startLaunch("app/velkor", {}, {{"KESTREL_DEBUG", "1"}});
        // The wait has a limit because a launcher stuck opening the FIFO or the terminal would not
        // end by itself.
        const auto r = harness::finishWithin(p, 30);
        EXPECT_EQ(r.exitCode, 0) << kind << ": " << r.err;
        EXPECT_EQ(s.options().size(), 5u) << kind;
        EXPECT_NE(r.err.find("kestrel: options file: " + file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(trace), std::string::npos) << kind << ": " << r.err;
    }
}

// A runtime of the scripted VM whose release file names `version` (none when empty).
void installVersionedRuntime(Sandbox& s, const std::string& dir, const std::string& version) {
    s.installRuntime(dir);
    if (!version.empty())
        harness::writeFile(s.path(dir + "/release"),
                           "IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"" + version + "\"\nOS_NAME=\"Linux\"\n");
}

TEST(Options, RequiredVersionPassesOverOlderRuntimesToTheNext) {
    struct Case {
        const char* name;
        std::string minJava;       // empty: no MINJAVA
        std::string besideVersion; // app/jre
        std::string upVersion;     // jre one level up
        std::string homeVersion;   // JAVA_HOME runtime
        std::string chosen;        // JAVA_HOME the VM sees, relative to the sandbox
    };
    // Old version strings count by their second number: "1.8.0_392" is 8 and fails a minimum of
    // 11, while "17.0.2" is 17 and passes. The minimum itself is enough, as the case of 17 against
    // 17 shows.
    const Case cases[] = {
        {"old one beside, the one up qualifies", "11", "1.8.0_392", "17.0.2", "21", "jre"},
        {"both beside too old, JAVA_HOME qualifies", "17", "1.8.0", "11.0.20", "21.0.1", "home"},
        {"no release file is no known version", "8", "", "", "1.8.0_392", "home"},
        {"the version itself qualifies", "17", "17", "", "", "app/jre"},
        {"without MINJAVA every runtime qualifies", "", "1.6.0_45", "", "", "app/jre"},
    };
    for (const Case& c : cases) {
        Sandbox s;
        // An empty string means different things here. For app/jre it installs a runtime without a
        // release file, while for the other two places it installs no runtime at all.
        installVersionedRuntime(s, "app/jre", c.besideVersion);
        if (!c.upVersion.empty()) installVersionedRuntime(s, "jre", c.upVersion);
        if (!c.homeVersion.empty()) installVersionedRuntime(s, "home", c.homeVersion);
        std::vector<std::string> extra;
        if (!c.minJava.empty()) extra = {"--min-java", c.minJava};
        s.packFull("app/velkor", extra);
        // PATH names a folder that is never created, so a Java installed on the machine running
        // the tests cannot join the search.
        const auto r = s.launch("app/velkor", {},
                                {{"JAVA_HOME", c.homeVersion.empty() ? "" : s.path("home")},
                                 {"PATH", s.path("empty")},
                                 {"KESTREL_DEBUG", "1"}});
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.err;
        // When JAVA_HOME supplies the runtime, the variable holds the expected path from the
        // start, so checking it would prove nothing.
        if (c.chosen != "home") {
            EXPECT_EQ(s.vmEnv("JAVA_HOME"), s.path(c.chosen)) << c.name;
        }
        EXPECT_NE(r.err.find("runtime chosen"), std::string::npos) << c.name;
        // The line break belongs to the match: a passed-over line goes on after the path with its
        // reason, while the line naming the chosen runtime ends there.
        EXPECT_NE(r.err.find(": " + s.path(c.chosen) + "\n"), std::string::npos) << c.name << r.err;
    }
}

TEST(Options, RequiredVersionNoneQualifies) {
    Sandbox s;
    installVersionedRuntime(s, "app/jre", "1.8.0_392");
    // No release file is written for this one, so the message has to list it with an unknown
    // version instead of leaving it out.
    installVersionedRuntime(s, "home", "");
    s.packFull("app/velkor", {"--min-java", "11"});
    const auto r = s.launch(
        "app/velkor", {}, {{"JAVA_HOME", s.path("home")}, {"PATH", s.path("empty")}, {"KESTREL_DEBUG", "1"}});
    EXPECT_EQ(r.exitCode, 255);
    // The message is searched for rather than compared whole, because the debug trace shares the
    // error output. Its inner lines end in CR LF, but the last one ends in a plain line feed.
    EXPECT_NE(r.err.find("velkor: JavaVM を作成できませんでした。\r\n\r\n"
                         "このプログラムには Java 11 以降が必要です。\r\n見つかった Java ランタイム:\r\n" +
                         s.path("app/jre") + ": Java 8 (実行ファイルの隣)\r\n" + s.path("home") +
                         ": バージョン不明 (JAVA_HOME)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kestrel: runtime passed over (beside the executable): " + s.path("app/jre") +
                         ": version 8, 11 or later needed\n"),
              std::string::npos)
        << r.err;
    // The version is judged from the release file alone, so a runtime that does not qualify must
    // be turned down before any of its code is loaded.
    EXPECT_TRUE(s.calls().empty()) << "no VM library is loaded";

    // Nothing at all: the version is named all the same.
    Sandbox bare;
    bare.packFull("app/velkor", {"--min-java", "8"});
    const auto none = bare.launch("app/velkor", {}, {{"PATH", bare.path("empty")}});
    EXPECT_EQ(none.exitCode, 255);
    // Without KESTREL_DEBUG the message is all that is written, so here the whole output can be
    // compared.
    EXPECT_EQ(none.err,
              "velkor: JavaVM を作成できませんでした。\r\n\r\nこのプログラムには Java 8 以降が必要です。\r\n"
              "Java ランタイムが見つかりませんでした。\n");
}

TEST(Options, RequiredVersionOfTheJreFolderOfADevelopmentKit) {
    // Java 8 kits keep their release file beside jre/, which is the runtime's root.
    Sandbox s;
    s.installRuntime("kit/jre");
    harness::writeFile(s.path("kit/release"), "JAVA_VERSION=\"1.8.0_392\"\n");
    // The minimum is what gives this test its point: without one, any runtime qualifies and the
    // release file in the parent folder would not matter. With it, kit/jre has to be recognised as
    // version 8 through kit/release.
    s.packFull("app/velkor", {"--min-java", "8"});
    const auto r = s.launch("app/velkor", {}, {{"JAVA_HOME", s.path("kit/jre")}, {"PATH", s.path("empty")}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.options().at(3), "-Djava.ext.dirs=" + s.path("app") + ":" + s.path("kit/jre/lib/ext"));
}
