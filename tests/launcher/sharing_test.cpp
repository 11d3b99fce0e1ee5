// Class-data sharing (EXTFLAGS CDS) and lazy definition (LAZY) as the packed launcher applies them:
// the archive in the user's cache folder, its name, the options per runtime, damaged archives.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

using harness::Sandbox;
namespace fs = std::filesystem;

namespace {

// A sandbox with a side-by-side runtime of the given release text and a packed executable.
struct SharingApp {
    Sandbox s;
    std::map<std::string, std::string> env;

    explicit SharingApp(const std::string& version, std::vector<std::string> extra = {"--flag", "CDS"}) {
        s.installRuntime("app/jre");
        setVersion(version);
        extra.insert(extra.end(), {"--text", "VMARGS", "-Duser.option=1"});
        s.packFull("app/velkor", extra);
        env = {{"XDG_CACHE_HOME", s.path("cache")}, {"HOME", s.path("home")}};
        harness::makeDirs(s.path("home"));
    }
    void setVersion(const std::string& version) {
        harness::writeFile(s.path("app/jre/release"), "JAVA_VERSION=\"" + version + "\"\n");
    }
    harness::Result launch(const std::vector<std::string>& args = {}) {
        return s.launch("app/velkor", args, env);
    }

    // The options between the launcher's own and VMARGS (the last option).
    std::vector<std::string> sharingOptions() const {
        auto o = s.options();
        EXPECT_FALSE(o.empty());
        if (o.empty()) return o;
        EXPECT_EQ(o.back(), "-Duser.option=1");
        auto first = std::find_if(
            o.begin(), o.end(), [](const std::string& x) { return x.rfind("-Djava.library.path=", 0) == 0; });
        EXPECT_NE(first, o.end());
        return std::vector<std::string>(first + 1, o.end() - 1);
    }
    // Archives (*.jsa) in the cache folder.
    std::vector<std::string> archives() const {
        std::vector<std::string> found;
        if (fs::is_directory(s.path("cache/kestrel")))
            for (const auto& e : fs::directory_iterator(s.path("cache/kestrel")))
                if (e.path().extension() != ".jar") // the empty class path jar
                    found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
    std::string archive() const { return s.path("cache/kestrel/" + archiveName()); }
    std::string archiveName() const {
        for (const auto& name : archives())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jsa") == 0) return name;
        return "";
    }
};

TEST(Sharing, Runtime13To18WritesTheArchiveOnceThenUsesIt) {
    SharingApp a("17.0.9");
    auto r = a.launch();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto o = a.sharingOptions();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0], "-Xlog:cds=off");
    // Written under a name of its own, renamed into place at exit.
    const std::string prefix = "-XX:ArchiveClassesAtExit=" + a.s.path("cache/kestrel/velkor-");
    ASSERT_EQ(o[1].rfind(prefix, 0), 0u) << o[1];
    const std::string name = a.archiveName();
    ASSERT_EQ(name.size(), std::string("velkor-0123456789abcdef.jsa").size()) << name;
    EXPECT_EQ(o[1].substr(prefix.size() - 7, name.size()), name);
    EXPECT_EQ(a.archives(), (std::vector<std::string>{name, name + ".id"}));

    r = a.launch();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(a.sharingOptions(),
              (std::vector<std::string>{"-Xlog:cds=off", "-XX:SharedArchiveFile=" + a.archive()}));
}

TEST(Sharing, ADamagedArchiveIsNeverHandedToTheVm) {
    // Runtime 17 maps a truncated archive and dies of SIGBUS: the launcher hands over only the
    // file it saw the VM write, else removes it and has it written again.
    struct Damage {
        const char* what;
        void (*apply)(const std::string& path);
    };
    const Damage damages[] = {
        {"truncated", [](const std::string& p) { fs::resize_file(p, 5); }},
        {"garbage appended",
         [](const std::string& p) { harness::writeFile(p, harness::readFile(p) + "xx"); }},
        {"replaced",
         [](const std::string& p) {
             fs::remove(p);
             harness::writeFile(p, "foreign");
         }},
        {"record lost", [](const std::string& p) { fs::remove(p + ".id"); }},
    };
    for (const char* version : {"17.0.9", "25.0.1"}) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(version) + ", " + d.what);
            SharingApp a(version);
            ASSERT_EQ(a.launch().exitCode, 0);
            const std::string archive = a.archive();
            ASSERT_TRUE(fs::exists(archive));
            d.apply(archive);
            const auto r = a.launch();
            EXPECT_EQ(r.exitCode, 0) << r.err;
            const auto o = a.sharingOptions();
            if (version[0] == '1')
                EXPECT_EQ(o.at(1).rfind("-XX:ArchiveClassesAtExit=", 0), 0u) << o.at(1);
            else // removed before the VM started, so the VM wrote a new one
                EXPECT_EQ(harness::readFile(archive), "scripted class-data archive\n");
            // And the archive written again is used by the next start.
            ASSERT_EQ(a.launch().exitCode, 0);
            EXPECT_EQ(a.sharingOptions().back(), "-XX:SharedArchiveFile=" + archive);
        }
    }
}

TEST(Sharing, Runtime19AndLaterCreateTheArchiveThemselves) {
    SharingApp a("25.0.1");
    for (int start = 0; start < 2; ++start) {
        const auto r = a.launch();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(a.sharingOptions(),
                  (std::vector<std::string>{"-Xlog:cds=off", "-XX:+AutoCreateSharedArchive",
                                            "-XX:SharedArchiveFile=" + a.archive()}));
    }
    const std::string name = a.archiveName();
    EXPECT_EQ(a.archives(), (std::vector<std::string>{name, name + ".id"}));
}

// The cache never grows without bound: a rebuilt executable or another runtime replaces the
// archive of its name, and archives of many executables (and any other file there) are removed
// least recently used first once the folder holds more than 256 MiB.
TEST(Sharing, TheCacheStaysWithinItsBound) {
    SharingApp a("17.0.9");
    const std::string cache = a.s.path("cache/kestrel");
    for (int build = 0; build < 20; ++build) {
        SCOPED_TRACE("build " + std::to_string(build));
        harness::writeFile(a.s.path("build.jar"), "PK build " + std::to_string(build));
        a.s.packFull("app/velkor", {"--flag", "CDS", "--file", "JAR", a.s.path("build.jar")});
        a.setVersion(build % 2 == 0 ? "17.0.9" : "25.0.1");
        ASSERT_EQ(a.launch().exitCode, 0);
        const std::string name = a.archiveName();
        EXPECT_EQ(a.archives(), (std::vector<std::string>{name, name + ".id"}));
    }

    // Twenty executables of archives of 20 MiB (sparse), after a large foreign cache file.
    harness::writeFile(cache + "/other.aot", "");
    fs::resize_file(cache + "/other.aot", 100u << 20);
    auto env = a.env;
    env["SCRIPTEDJVM_ARCHIVE_SIZE"] = std::to_string(20u << 20);
    auto start = [&](int n) {
        const std::string exe = "app/tool" + std::to_string(n);
        if (!fs::exists(a.s.path(exe))) a.s.packFull(exe, {"--flag", "CDS"});
        ASSERT_EQ(a.s.launch(exe, {}, env).exitCode, 0);
    };
    auto hasArchive = [&](int n) {
        for (const std::string& name : a.archives())
            if (name.rfind("tool" + std::to_string(n) + "-", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".jsa") == 0)
                return true;
        return false;
    };
    for (int n = 0; n < 20; ++n) {
        start(n);
        if (n == 9) start(0); // used again: tool1 is now the least recently used
        std::uintmax_t total = 0;
        for (const auto& e : fs::directory_iterator(cache)) total += fs::file_size(e.path());
        EXPECT_LE(total, 256u << 20) << n;
        EXPECT_TRUE(hasArchive(n)) << n;
    }
    EXPECT_FALSE(fs::exists(cache + "/other.aot"));
    EXPECT_TRUE(hasArchive(0));
    EXPECT_FALSE(hasArchive(1));
    EXPECT_TRUE(hasArchive(19));
}

TEST(Sharing, NoArchiveOptionWithoutCdsOrWithoutAWritableCache) {
    struct Case {
        const char* what;
        const char* version;
        bool cds;
        void (*prepare)(SharingApp&);
    };
    const Case cases[] = {
        {"no CDS flag", "17.0.9", false, [](SharingApp&) {}},
        {"runtime 11", "11.0.2", true, [](SharingApp&) {}},
        {"runtime 8", "1.8.0_402", true, [](SharingApp&) {}},
        {"no release file", "17", true, [](SharingApp& a) { fs::remove(a.s.path("app/jre/release")); }},
        {"cache folder is a file", "17", true, // also unwritable for root
         [](SharingApp& a) {
             harness::makeDirs(a.s.path("cache"));
             harness::writeFile(a.s.path("cache/kestrel"), "");
         }},
        {"no cache folder named", "25", true,
         [](SharingApp& a) {
             a.env = {{"XDG_CACHE_HOME", "relative/cache"}, {"HOME", ""}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharingApp a(c.version,
                     c.cds ? std::vector<std::string>{"--flag", "CDS"} : std::vector<std::string>{});
        c.prepare(a);
        const auto r = a.launch();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(a.sharingOptions(), std::vector<std::string>{});
        // Without sharing the class path is the usual one, CDS flag or not.
        EXPECT_EQ(a.s.options().at(2), "-Djava.class.path=" + a.s.path("app"));
    }
}

TEST(Sharing, TheDefaultCacheFolderIsInHome) {
    SharingApp a("17.0.9");
    a.env = {{"HOME", a.s.path("home")}};
    ASSERT_EQ(a.launch().exitCode, 0); // .cache is made when missing
    EXPECT_EQ(a.sharingOptions().at(1).rfind(
                  "-XX:ArchiveClassesAtExit=" + a.s.path("home/.cache/kestrel/velkor-"), 0),
              0u);
    // A cache folder named but not there yet is made with the folders above it.
    a.env = {{"XDG_CACHE_HOME", a.s.path("deep/er/cache")}};
    ASSERT_EQ(a.launch().exitCode, 0);
    EXPECT_EQ(a.sharingOptions().at(1).rfind(
                  "-XX:ArchiveClassesAtExit=" + a.s.path("deep/er/cache/kestrel/velkor-"), 0),
              0u);
}

TEST(Sharing, TheArchiveNameChangesWithTheApplicationAndTheRuntime) {
    SharingApp a("17.0.9");
    auto nameAfterStart = [&a]() {
        fs::remove_all(a.s.path("cache"));
        EXPECT_EQ(a.launch().exitCode, 0);
        return a.archiveName();
    };
    const std::string first = nameAfterStart();
    EXPECT_EQ(nameAfterStart(), first);

    a.setVersion("17.0.10");
    const std::string otherRuntime = nameAfterStart();
    EXPECT_NE(otherRuntime, first);

    harness::writeFile(a.s.path("jar2"), std::string(300, 'J'));
    ASSERT_EQ(a.s.pack({a.s.path("app/velkor"), a.s.path("app/velkor"), "--file", "JAR", a.s.path("jar2"),
                        "--allow-incomplete"})
                  .exitCode,
              0);
    const std::string otherApp = nameAfterStart();
    EXPECT_NE(otherApp, otherRuntime);
    EXPECT_NE(otherApp, first);

    // Other VM options, packed or the user's own: the runtime may refuse an archive made without them.
    ASSERT_EQ(a.s.pack({a.s.path("app/velkor"), a.s.path("app/velkor"), "--text", "VMARGS", "-Xmx40g",
                        "--allow-incomplete"})
                  .exitCode,
              0);
    const std::string otherVmArgs = nameAfterStart();
    EXPECT_NE(otherVmArgs, otherApp);
    harness::writeFile(a.s.path("app/velkor.vmoptions"), "--add-modules=java.sql\n");
    const std::string userOptions = nameAfterStart();
    EXPECT_NE(userOptions, otherVmArgs);
    EXPECT_EQ(a.s.options().back(), "--add-modules=java.sql"); // still after the archive's options

    // The same runtime in another place.
    fs::rename(a.s.path("app/jre"), a.s.path("jre"));
    EXPECT_NE(nameAfterStart(), userOptions);
}

TEST(Sharing, NoFolderOnTheClassPathWithCdsAndEveryEntryExists) {
    // Without jars in a lib folder: one jar without entries, kept in the cache folder.
    SharingApp a("17.0.9");
    harness::makeDirs(a.s.path("app/lib"));
    ASSERT_EQ(a.launch().exitCode, 0);
    const std::string empty = a.s.path("cache/kestrel/kestrel-empty.jar");
    EXPECT_EQ(a.s.options().at(2), "-Djava.class.path=" + empty);
    EXPECT_EQ(harness::readFile(empty), std::string("PK\5\6") + std::string(18, '\0'));
    harness::writeFile(empty, "damaged");
    ASSERT_EQ(a.launch().exitCode, 0);
    EXPECT_EQ(harness::readFile(empty).size(), 22u);
    fs::remove(empty); // by hand, or by a cleaner of cache folders
    ASSERT_EQ(a.launch().exitCode, 0);
    EXPECT_EQ(a.s.options().at(2), "-Djava.class.path=" + empty);
    EXPECT_EQ(harness::readFile(empty).size(), 22u);

    // The lib folders' jars stand in for the folders, in name order; anything else is left out.
    harness::writeFile(a.s.path("app/lib/b.JAR"), "x");
    harness::writeFile(a.s.path("app/lib/a.jar"), "x");
    harness::writeFile(a.s.path("app/lib/notes.txt"), "x");
    harness::makeDirs(a.s.path("app/lib/folder.jar"));
    ASSERT_EQ(a.launch().exitCode, 0);
    const auto o = a.s.options();
    EXPECT_EQ(o.at(2), "-Djava.class.path=" + a.s.path("app/lib/a.jar") + ":" + a.s.path("app/lib/b.JAR"));
    // The lib folder still serves native libraries.
    EXPECT_NE(o.at(3).find(a.s.path("app/lib")), std::string::npos) << o.at(3);
}

TEST(Sharing, TemporariesOfKilledStartsAreRemovedByALaterStart) {
    SharingApp a("17.0.9");
    ASSERT_EQ(a.launch().exitCode, 0);
    const std::string cache = a.s.path("cache/kestrel/");
    const std::string archive = a.archiveName();
    const std::vector<std::string> old{archive + ".4242.tmp", archive + ".id.4242.tmp",
                                       "tool-0123456789abcdef.aot.7.tmp"};
    const std::vector<std::string> fresh{archive + ".4343.tmp", "tool-0123456789abcdef.aot.conf.8.tmp"};
    for (const auto& name : old) {
        harness::writeFile(cache + name, "left by a killed start");
        fs::last_write_time(cache + name, fs::file_time_type::clock::now() - std::chrono::hours(8 * 24));
    }
    for (const auto& name : fresh) harness::writeFile(cache + name, "another start's, being written");
    ASSERT_EQ(a.launch().exitCode, 0); // a later start: it uses the archive and writes nothing
    for (const auto& name : old) EXPECT_FALSE(fs::exists(cache + name)) << name;
    for (const auto& name : fresh) EXPECT_TRUE(fs::exists(cache + name)) << name;
    EXPECT_TRUE(fs::exists(a.archive()));
}

// ---- the ahead-of-time cache (runtime 25 and later) --------------------------------------------

// A runtime 25 with a stand-in for its `java`: it writes down its command line, its open
// descriptors and where its standard streams go, says something on both streams, writes the
// cache of -XX:AOTCache and ends with $ASSEMBLER_STATUS (0 when unset). With the file
// $ASSEMBLER_HOLD named, it first waits (at most 30 s) for that file to exist.
struct AotApp : SharingApp {
    explicit AotApp(std::vector<std::string> extra = {"--flag", "CDS"})
        : SharingApp("25.0.1", std::move(extra)) {
        installAssembler(s.path("app/jre"));
        env["ASSEMBLER_LOG"] = s.path("assembler");
    }
    void installAssembler(const std::string& home) const {
        harness::makeDirs(home + "/bin");
        harness::writeFile(home + "/bin/java", R"(#!/bin/sh
if [ -n "$ASSEMBLER_HOLD" ]; then
  i=0; while [ ! -e "$ASSEMBLER_HOLD" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
fi
printf '%s\n' "$@" > "$ASSEMBLER_LOG.args"
streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)
echo "$streams" > "$ASSEMBLER_LOG.streams"
for f in /proc/$$/fd/*; do readlink "$f"; done > "$ASSEMBLER_LOG.fds"
echo "assembler on standard output"; echo "assembler on standard error" >&2
for a; do case $a in -XX:AOTCache=*) printf 'scripted AOT cache' > "${a#-XX:AOTCache=}";; esac; done
echo run >> "$ASSEMBLER_LOG.runs"
exit "${ASSEMBLER_STATUS:-0}"
)");
        fs::permissions(home + "/bin/java", fs::perms::owner_all);
    }
    std::string cache() const {
        for (const auto& name : archives())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".aot") == 0)
                return s.path("cache/kestrel/" + name);
        return "";
    }
    // Waits (bounded) until the cache's identity is recorded and no file of the assembly is left.
    bool waitForCache() const {
        for (int i = 0; i < 600; ++i) {
            const auto names = archives();
            if (names.size() == 2 && names[1].size() > 7 &&
                names[1].compare(names[1].size() - 7, 7, ".aot.id") == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    int assemblerRuns() const { return int(harness::readFile(s.path("assembler.runs")).size() / 4); }
};

TEST(AotCache, AFirstStartRecordsTheCacheIsAssembledAfterTheEndAndLaterStartsMapIt) {
    AotApp a;
    auto r = a.launch();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto o = a.sharingOptions();
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(o.begin(), o.begin() + 3),
              (std::vector<std::string>{"-Xlog:aot=off", "-Xlog:cds=off", "-XX:AOTMode=record"}));
    const std::string prefix = "-XX:AOTConfiguration=" + a.s.path("cache/kestrel/velkor-");
    ASSERT_EQ(o[3].rfind(prefix, 0), 0u) << o[3];
    const std::string configuration = o[3].substr(std::string("-XX:AOTConfiguration=").size());
    // Neither the VM's note about the record nor anything of the assembler reaches the terminal.
    EXPECT_EQ(r.out.find("AOTConfiguration"), std::string::npos) << r.out;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_TRUE(a.waitForCache()) << harness::readFile(a.s.path("assembler.args"));

    const std::string cache = a.cache();
    ASSERT_EQ(fs::path(cache).filename().string().size(), std::string("velkor-0123456789abcdef.aot").size());
    EXPECT_EQ(a.archives(), (std::vector<std::string>{fs::path(cache).filename().string(),
                                                      fs::path(cache).filename().string() + ".id"}));
    EXPECT_EQ(harness::readFile(cache), "scripted AOT cache");

    // The assembler: the start's own options (its class path as -cp, VMARGS included), the create
    // step and no main class; on the null device, holding no descriptor of the launcher's.
    std::vector<std::string> args;
    std::istringstream lines(harness::readFile(a.s.path("assembler.args")));
    for (std::string line; std::getline(lines, line);) args.push_back(line);
    ASSERT_GE(args.size(), 5u);
    const std::vector<std::string> tail(args.end() - 5, args.end());
    EXPECT_EQ(tail[2], "-XX:AOTMode=create");
    EXPECT_EQ(tail[3], "-XX:AOTConfiguration=" + configuration);
    EXPECT_EQ(tail[4].rfind("-XX:AOTCache=" + cache + ".", 0), 0u) << tail[4];
    const auto cp = std::find(args.begin(), args.end(), "-cp");
    ASSERT_NE(cp, args.end());
    EXPECT_EQ(*(cp + 1), a.s.path("cache/kestrel/kestrel-empty.jar")); // no folder, every entry there
    EXPECT_NE(std::find(args.begin(), args.end(), "-Duser.option=1"), args.end());
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (it != cp + 1) {
            EXPECT_EQ(it->rfind("-", 0), 0u) << "not an option: " << *it;
        }
    }
    EXPECT_EQ(harness::readFile(a.s.path("assembler.streams")), "/dev/null\n/dev/null\n/dev/null\n");
    // Besides its standard streams, the shell holds only its script and its own output.
    std::istringstream fds(harness::readFile(a.s.path("assembler.fds")));
    for (std::string fd; std::getline(fds, fd);)
        EXPECT_TRUE(fd == "/dev/null" || fd == a.s.path("app/jre/bin/java") ||
                    fd == a.s.path("assembler.fds"))
            << "open in the assembler: " << fd;

    for (int start = 0; start < 2; ++start) {
        r = a.launch();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(a.sharingOptions(),
                  (std::vector<std::string>{"-Xlog:aot=off", "-Xlog:cds=off", "-XX:AOTCache=" + cache}));
    }
    EXPECT_EQ(a.assemblerRuns(), 1);
}

TEST(AotCache, ADamagedForeignOrHalfWrittenCacheIsNeverHandedToTheVm) {
    struct Damage {
        const char* what;
        void (*apply)(const std::string& path);
    };
    const Damage damages[] = {
        {"truncated", [](const std::string& p) { fs::resize_file(p, 5); }},
        {"garbage appended",
         [](const std::string& p) { harness::writeFile(p, harness::readFile(p) + "xx"); }},
        {"replaced by a foreign file",
         [](const std::string& p) {
             fs::remove(p);
             harness::writeFile(p, "foreign");
         }},
        {"a link in its place",
         [](const std::string& p) {
             const fs::path elsewhere = fs::path(p).parent_path().parent_path() / "elsewhere";
             fs::rename(p, elsewhere);
             fs::create_symlink(elsewhere, p);
         }},
        {"record lost", [](const std::string& p) { fs::remove(p + ".id"); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        AotApp a;
        ASSERT_EQ(a.launch().exitCode, 0);
        ASSERT_TRUE(a.waitForCache());
        const std::string cache = a.cache();
        d.apply(cache);
        const auto r = a.launch();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(a.sharingOptions().at(2), "-XX:AOTMode=record");
        ASSERT_TRUE(a.waitForCache());
        EXPECT_EQ(harness::readFile(cache), "scripted AOT cache");
        ASSERT_EQ(a.launch().exitCode, 0);
        EXPECT_EQ(a.sharingOptions().back(), "-XX:AOTCache=" + cache);
    }

    // An assembler that fails (a full disk, a kill) leaves nothing behind, and the exit status is
    // the application's.
    AotApp a;
    a.env["ASSEMBLER_STATUS"] = "1";
    ASSERT_EQ(a.launch().exitCode, 0);
    for (int i = 0; i < 600 && a.assemblerRuns() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 0; i < 600 && !a.archives().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(a.archives(), std::vector<std::string>{});
    ASSERT_EQ(a.launch().exitCode, 0);
    EXPECT_EQ(a.sharingOptions().at(2), "-XX:AOTMode=record");
}

TEST(AotCache, OnlyRuntimes25AndLaterWithTheirOwnJavaGetOne) {
    struct Case {
        const char* version;
        bool java;
        const char* expect; // the first option after -Xlog:cds=off or -Xlog:aot=off
    };
    const Case cases[] = {
        {"25.0.1", false, "-XX:+AutoCreateSharedArchive"}, // a cut-down runtime: the dynamic archive
        {"24.0.2", true, "-XX:+AutoCreateSharedArchive"},
        {"17.0.9", true, "-XX:ArchiveClassesAtExit="},
        {"26-ea", true, "-XX:AOTMode=record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.java ? " with bin/java" : " without bin/java"));
        AotApp a;
        a.setVersion(c.version);
        if (!c.java) fs::remove(a.s.path("app/jre/bin/java"));
        ASSERT_EQ(a.launch().exitCode, 0);
        const auto o = a.sharingOptions();
        const auto at =
            std::find_if(o.begin(), o.end(), [](const std::string& x) { return x.rfind("-Xlog:", 0) != 0; });
        ASSERT_NE(at, o.end());
        EXPECT_EQ(at->rfind(c.expect, 0), 0u) << *at;
    }
    // Without CDS nothing changes.
    AotApp a(std::vector<std::string>{});
    ASSERT_EQ(a.launch().exitCode, 0);
    EXPECT_EQ(a.sharingOptions(), std::vector<std::string>{});
}

TEST(AotCache, AStartDuringTheAssemblyRunsItsApplication) {
    // The assembler holds none of the instance guard: the first process has ended, and a second
    // start while the cache is assembled runs main itself.
    for (const char* flag : {"SINGLE", "DDE_CONNECT"}) {
        SCOPED_TRACE(flag);
        AotApp a({"--flag", "CDS", "--flag", flag});
        a.env["ASSEMBLER_HOLD"] = a.s.path("go");
        ASSERT_EQ(a.launch().exitCode, 0);
        const auto r = a.launch({"second"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(a.s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"second\"]", 5));
        EXPECT_EQ(a.assemblerRuns(), 0); // still held
        harness::writeFile(a.s.path("go"), "");
        EXPECT_TRUE(a.waitForCache());
    }
}

TEST(Lazy, TheFlagSelectsTheLazyEntryPoint) {
    for (bool lazy : {false, true}) {
        SharingApp a("17.0.9",
                     lazy ? std::vector<std::string>{"--flag", "LAZY"} : std::vector<std::string>{});
        const auto r = a.launch();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto log = a.s.log();
        const std::string call = std::string("GetStaticMethodID Loader.") + (lazy ? "loadLazily" : "load") +
                                 " ([B)Ljava/lang/Class;";
        EXPECT_NE(std::find(log.begin(), log.end(), call), log.end()) << call;
    }
}

} // namespace
