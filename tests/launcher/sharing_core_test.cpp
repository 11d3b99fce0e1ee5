// Class-data sharing: the options per runtime version, the archive's digest.
#include "common/bytes.h"
#include "sharing.h"
#include "sharing_aot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace kestrel;

namespace {

TEST(Sharing, OptionsForEachRuntimeVersion) {
    using V = std::vector<std::string>;
    const std::string a = "/c/kestrel/app-0123456789abcdef.jsa";
    const std::string use = "-XX:SharedArchiveFile=" + a;
    struct Case {
        int version;
        bool usable, mayWrite;
        V options; // after -Xlog:cds=off, which comes first whenever there are any
        std::string writeTo;
        bool record;
    };
    const Case cases[] = {
        {11, true, true, {}, "", false},
        {12, false, true, {}, "", false},
        {17, false, true, {"-XX:ArchiveClassesAtExit=" + a + ".7.tmp"}, a + ".7.tmp", false},
        {13, true, true, {use}, "", false},
        {19, false, true, {"-XX:+AutoCreateSharedArchive", use}, "", true},
        {25, true, true, {"-XX:+AutoCreateSharedArchive", use}, "", true},
        // No room to write: an archive is only read, never written.
        {17, false, false, {}, "", false},
        {17, true, false, {use}, "", false},
        {25, false, false, {}, "", false},
        {25, true, false, {use}, "", false},
    };
    for (const Case& c : cases) {
        const auto p = sharing::plan(c.version, a, c.usable, c.mayWrite, 7);
        V expected = c.options;
        if (!expected.empty()) expected.insert(expected.begin(), "-Xlog:cds=off");
        EXPECT_EQ(p.options, expected) << c.version << " " << c.usable << c.mayWrite;
        EXPECT_EQ(p.writeTo, c.writeTo) << c.version << " " << c.usable << c.mayWrite;
        EXPECT_EQ(p.record, c.record) << c.version << " " << c.usable << c.mayWrite;
    }
}

TEST(Sharing, CacheRemovalsKeepTheBoundAndTheCurrentArchive) {
    const std::string now = "velkor-aaaaaaaaaaaaaaaa.jsa";
    const std::vector<sharing::CacheFile> files{
        {now, 40, 50},
        {now + ".id", 1, 50},
        {now + ".77.tmp", 5, 51}, // another start writing it now
        // The same executable, another build or runtime: always removed.
        {"velkor-bbbbbbbbbbbbbbbb.jsa", 30, 90},
        {"velkor-bbbbbbbbbbbbbbbb.jsa.id", 1, 90},
        {"velkor-bbbbbbbbbbbbbbbb.jsa.id.12.tmp", 1, 91},
        // Other executables and other kinds of cache, by last use.
        {"velkor-x-cccccccccccccccc.jsa", 30, 10},
        {"velkor-x-cccccccccccccccc.jsa.id", 1, 80}, // used lately: the pair counts as recent
        {"other-dddddddddddddddd.jsa", 30, 20},
        {"other-dddddddddddddddd.jsa.id", 1, 20},
        {"app.aot", 30, 5},
        {"velkor-0123.jsa", 30, 60}, // no digest: not one of velkor's archives
        {"kestrel-empty.jar", 1, 1}, // the oldest, but every start may name it: never removed
    };
    struct Case {
        std::uint64_t bound;
        std::vector<std::string> removed;
    };
    const std::vector<std::string> sameName{"velkor-bbbbbbbbbbbbbbbb.jsa", "velkor-bbbbbbbbbbbbbbbb.jsa.id",
                                            "velkor-bbbbbbbbbbbbbbbb.jsa.id.12.tmp"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), sameName.begin(), sameName.end());
        std::sort(more.begin(), more.end());
        return more;
    };
    const Case cases[] = {
        {1000, with({})},
        {140, with({"app.aot"})},
        {110, with({"app.aot", "other-dddddddddddddddd.jsa", "other-dddddddddddddddd.jsa.id"})},
        // Even the current archive alone over the bound: it stays, all else goes.
        {10, with({"app.aot", "other-dddddddddddddddd.jsa", "other-dddddddddddddddd.jsa.id",
                   "velkor-0123.jsa", "velkor-x-cccccccccccccccc.jsa", "velkor-x-cccccccccccccccc.jsa.id"})},
    };
    for (const Case& c : cases) {
        auto removed = sharing::cacheRemovals(files, "velkor", now, c.bound);
        std::sort(removed.begin(), removed.end());
        EXPECT_EQ(removed, c.removed) << c.bound;
    }
}

TEST(Sharing, OnlyTemporariesUnwrittenForLongAreStale) {
    const std::int64_t hour = std::int64_t(3600) * 1000000000, now = 100 * hour;
    const std::vector<sharing::CacheFile> files{
        {"velkor-aaaaaaaaaaaaaaaa.jsa.77.tmp", 5, now - 2 * hour},     // a killed start's
        {"velkor-aaaaaaaaaaaaaaaa.aot.conf.5.tmp", 5, now - hour - 1}, // a killed training's
        {"velkor-aaaaaaaaaaaaaaaa.aot.5.tmp", 5, now - hour / 2},      // an assembly running
        {"kestrel-empty.jar.9.tmp", 1, now},                           // being written
        {"velkor-aaaaaaaaaaaaaaaa.jsa", 5, now - 9 * hour},            // no temporaries:
        {"velkor-aaaaaaaaaaaaaaaa.jsa.id", 5, now - 9 * hour},
        {"notes.tmp", 5, 0},
        {"velkor.x.tmp", 5, 0},
        {"velkor..tmp", 5, 0},
    };
    auto stale = sharing::staleTemporaries(files, now, hour);
    std::sort(stale.begin(), stale.end());
    EXPECT_EQ(stale, (std::vector<std::string>{"velkor-aaaaaaaaaaaaaaaa.aot.conf.5.tmp",
                                               "velkor-aaaaaaaaaaaaaaaa.jsa.77.tmp"}));
}

TEST(Sharing, AotCachesAreArchivesOfTheirExecutableToo) {
    // An AOT cache, its record of classes and its temporaries go together, and either kind of the
    // same executable for another build or runtime goes when the other kind is written.
    const std::vector<sharing::CacheFile> files{
        {"velkor-aaaaaaaaaaaaaaaa.aot", 30, 100},
        {"velkor-aaaaaaaaaaaaaaaa.aot.id", 1, 100},
        {"velkor-aaaaaaaaaaaaaaaa.aot.conf.77.tmp", 30, 100},
        {"velkor-bbbbbbbbbbbbbbbb.jsa", 30, 90},
        {"velkor-bbbbbbbbbbbbbbbb.jsa.id", 1, 90},
        {"velkor-cccccccccccccccc.aot", 30, 80},
        {"velkor-cccccccccccccccc.aot.conf.5.tmp", 30, 80},
        {"velkor-cccccccccccccccc.aot.5.tmp", 30, 80},
    };
    auto removed = sharing::cacheRemovals(files, "velkor", "velkor-aaaaaaaaaaaaaaaa.aot", 1000);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed,
              (std::vector<std::string>{"velkor-bbbbbbbbbbbbbbbb.jsa", "velkor-bbbbbbbbbbbbbbbb.jsa.id",
                                        "velkor-cccccccccccccccc.aot", "velkor-cccccccccccccccc.aot.5.tmp",
                                        "velkor-cccccccccccccccc.aot.conf.5.tmp"}));
    removed = sharing::cacheRemovals(files, "velkor", "velkor-bbbbbbbbbbbbbbbb.jsa", 1000);
    EXPECT_EQ(removed.size(), 6u);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), "velkor-aaaaaaaaaaaaaaaa.aot.conf.77.tmp"), 1);
}

TEST(AotCache, TheAssemblerGetsTheStartsOptionsButNoneThatLogsRunsAgentsOrAMainClass) {
    const std::vector<std::string> start{"-Djava.application.path=/app",
                                         "-Djava.class.path=/app/velkor.no-class-path",
                                         "-Xlog:aot=off",
                                         "-XX:AOTMode=record",
                                         "-XX:AOTConfiguration=/c/x.aot.conf.1.tmp",
                                         "-Xmx300m",
                                         "-Xlog:gc:file=/home/u/gc.log",
                                         "-verbose:class",
                                         "-agentlib:jdwp=transport=dt_socket,server=y,address=5005",
                                         "-javaagent:/a.jar",
                                         "-XX:AOTCache=/elsewhere.aot",
                                         "velkor.Velkor"};
    EXPECT_EQ(sharing::aot::assemblyCommand("/jre/bin/java", start, "/c/x.aot.conf.1.tmp", "/c/x.aot.1.tmp"),
              (std::vector<std::string>{
                  "/jre/bin/java", "-Djava.application.path=/app", "-cp", "/app/velkor.no-class-path",
                  "-Xmx300m", "-Xlog:aot=off", "-Xlog:cds=off", "-XX:AOTMode=create",
                  "-XX:AOTConfiguration=/c/x.aot.conf.1.tmp", "-XX:AOTCache=/c/x.aot.1.tmp"}));
}

TEST(AotCache, OnlyTheVmsNoteAboutThisRecordIsRecognised) {
    const std::string conf = "/c/v-0123456789abcdef.aot.conf.7.tmp";
    const struct {
        std::string text;
        bool note;
    } cases[] = {
        {"AOTConfiguration recorded: " + conf, true},
        {" AOTConfiguration recorded: " + conf + "\n", true},
        {"AOTConfiguration recorded: /c/other.aot.conf.7.tmp", false},
        {"AOTConfiguration recorded: " + conf + " and more", false},
        {"the application says AOTConfiguration recorded: " + conf, false},
        {"\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sharing::aot::isRecordingNote(c.text, conf), c.note) << c.text;
}

// A stored zip of one entry "a": local header, data, central directory, end record.
std::vector<unsigned char> tinyZip(const std::string& data, std::uint32_t crc) {
    std::vector<unsigned char> z;
    auto u16 = [&](unsigned v) { bytes::appendLe(z, 2, v); };
    auto u32 = [&](std::uint32_t v) { bytes::appendLe(z, 4, v); };
    auto u16s = [&](std::initializer_list<unsigned> vs) {
        for (unsigned v : vs) u16(v);
    };
    const auto size = std::uint32_t(data.size());
    // What both headers of the entry hold: flags, method, time, date, CRC, both sizes, the name's
    // length and the extra field's.
    auto entryFields = [&] {
        u16s({0, 0, 0, 0});
        u32(crc);
        u32(size);
        u32(size);
        u16s({1, 0});
    };
    u32(0x04034b50); // local header: version needed
    u16(10);
    entryFields();
    z.push_back('a');
    z.insert(z.end(), data.begin(), data.end());
    const auto dir = std::uint32_t(z.size());
    u32(0x02014b50); // central directory: version made by, version needed
    u16s({10, 10});
    entryFields();
    u16s({0, 0, 0}); // comment length, disk, internal attributes
    u32(0);          // external attributes
    u32(0);          // the local header's offset
    z.push_back('a');
    const auto dirSize = std::uint32_t(z.size()) - dir;
    u32(0x06054b50); // end record: disks, entries here and in all
    u16s({0, 0, 1, 1});
    u32(dirSize);
    u32(dir);
    u16(0);
    return z;
}

TEST(Sharing, DigestFollowsTheArchiveAndTheRuntime) {
    auto digest = [](const std::vector<unsigned char>& jar, const std::string& path,
                     const std::string& release) {
        return sharing::archiveDigest(jar.data(), jar.size(), path, release);
    };
    const auto zip = tinyZip("hello", 0x3610a686);
    const std::string v17 = "JAVA_VERSION=\"17.0.1\"";
    const std::string base = digest(zip, "/jvm/17", v17);
    EXPECT_EQ(base.size(), 16u);
    EXPECT_EQ(base, digest(zip, "/jvm/17", v17));
    EXPECT_NE(base, digest(tinyZip("hellp", 0x12345678), "/jvm/17", v17)); // an entry's CRC
    EXPECT_NE(base, digest(zip, "/jvm/17b", v17));
    EXPECT_NE(base, digest(zip, "/jvm/17", "JAVA_VERSION=\"17.0.2\""));
    EXPECT_NE(base, digest(zip, "/jvm/1", "7" + v17)); // path and text do not run together
    // The options after the launcher's own, in order, each apart.
    const auto withOptions = [&](std::vector<std::string> options) {
        return sharing::archiveDigest(zip.data(), zip.size(), "/jvm/17", v17, options);
    };
    EXPECT_EQ(base, withOptions({}));
    const std::string some = withOptions({"-Xmx40g", "--add-modules=java.sql"});
    for (const std::string& other :
         {base, withOptions({"--add-modules=java.sql", "-Xmx40g"}),
          withOptions({"-Xmx40g--add-modules=java.sql"}), withOptions({"-Xmx40g"})})
        EXPECT_NE(some, other);
    // Not a zip: every byte counts.
    const std::vector<unsigned char> plain(300, 'j');
    auto changed = plain;
    changed[3] = 'k';
    EXPECT_NE(digest(plain, "/jvm", ""), digest(changed, "/jvm", ""));
}

} // namespace
