// Pure pieces of the launcher core: the release file's version, bounded reads, tokenizer, flags,
// path parts, forwarded lines, conversions, the resource block format.
#include "forward.h"
#include "common/bounded_read.h"
#include "common/paths.h"
#include "common/release.h"
#include "required_version.h"
#include "platform/platform.h"
#include "common/resource_block.h"
#include "resources.h"
#include "user_options.h"
#include "vmoptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kestrel;

namespace {

// The tokenizer works in place, so the text is copied into a writable buffer closed by a NUL. Each
// call gets the same buffer, and each option is copied into `out` before the next call. A fresh
// tokenizer for each text keeps the scan state of one case out of the next.
std::vector<std::string> tokenize(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    VmArgTokenizer t;
    std::vector<std::string> out;
    while (char* arg = t.next(buffer.data())) out.emplace_back(arg);
    return out;
}

// The one reading of a release file, which the runtime search, the required version and
// class-data sharing share.
TEST(RequiredVersion, MajorVersionFromTheReleaseFile) {
    // Builds the usual quoted form with a line end. The rows written out in full cover the other
    // shapes: no line end, CR LF, no quotes, further keys.
    auto line = [](const std::string& version) { return "JAVA_VERSION=\"" + version + "\"\n"; };
    const std::pair<std::string, int> cases[] = {
        {line("1.8.0_392"), 8},
        {line("1.8"), 8},
        {line("1.6.0_45"), 6},
        {line("9"), 9},
        {line("17.0.2"), 17},
        {line("21"), 21},
        {line("25-ea"), 25},
        {line("1"), 1},
        {line("1."), 0}, // the old numbering without its major number: no version
        {line("1.x"), 0},
        {line(""), 0},
        {line("x17"), 0},
        {line("0.9"), 0},
        {"IMPLEMENTOR=\"x\"\nJAVA_RUNTIME_VERSION=\"25.0.3+9-LTS\"\nJAVA_VERSION=\"25.0.3\"\n", 25},
        {"JAVA_RUNTIME_VERSION=\"21.0.1\"\n", 0}, // another key only
        {"JAVA_VERSION=\"19-ea\"", 19},
        {"JAVA_VERSION=\"11.0.2\"\r\n", 11},
        {"JAVA_VERSION=17\n", 17},
        {"", 0},
    };
    // Two steps are checked as one: javaVersionOf picks the text out of the file and
    // majorVersionOf reduces it to a number, with 0 for no usable version. In "1.8.0_392" the
    // leading "1." is the old numbering, so the result is 8, while a bare "1" stays 1.
    for (const auto& [text, major] : cases) EXPECT_EQ(majorVersionOf(javaVersionOf(text)), major) << text;
}

TEST(RequiredVersion, VersionNumbersOrderRuntimesOldestToNewest) {
    using V = std::vector<int>;
    // The leading "1." is dropped here too, so 8 sorts below 11. '.', '_' and '+' separate
    // numbers, while "-ea" adds none.
    EXPECT_EQ(versionNumbers("1.8.0_392"), (V{8, 0, 392}));
    EXPECT_EQ(versionNumbers("17.0.9+9"), (V{17, 0, 9, 9}));
    EXPECT_EQ(versionNumbers("21-ea"), (V{21}));
    EXPECT_EQ(versionNumbers("x"), V{});
    // Each text is older than the next.
    const char* const ordered[] = {"1.6.0_45", "1.8.0_392", "11.0.21", "17",
                                   "17.0.2",   "17.0.10",   "21.0.1",  "21.0.2"};
    // Vectors compare number by number, so {17, 0, 2} comes before {17, 0, 10}, where plain text
    // order would put "17.0.10" first. A shorter vector that is a prefix, {17}, is the older one.
    // Comparing neighbours is enough, since the order is transitive.
    for (std::size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(versionNumbers(ordered[i - 1]), versionNumbers(ordered[i])) << ordered[i];
}

// The reading loop of every file read whole under a limit, over a file that gives `chunks` in
// turn (a negative size: a failed read).
TEST(BoundedRead, AFileThatGrowsPastTheLimitWhileReadIsRefused) {
    struct Case {
        std::vector<long long> chunks;
        std::size_t limit;
        BoundedRead result;
        std::size_t read; // bytes in the output when Done
    };
    const Case cases[] = {
        {{}, 0, BoundedRead::Done, 0},
        {{3, 2}, 5, BoundedRead::Done, 5},          // exactly the limit
        {{3, 3}, 5, BoundedRead::TooLarge, 0},      // one byte past it
        {{40000}, 40000, BoundedRead::Done, 40000}, // more than one buffer at a time
        {{40000}, 39999, BoundedRead::TooLarge, 0},
        {{3, -1}, 5, BoundedRead::Failed, 0},
    };
    for (const Case& c : cases) {
        std::size_t next = 0;
        // Bytes still to be given from the current chunk. With no chunks it starts at 0, so the
        // first read already reports the end of the file.
        long long left = c.chunks.empty() ? 0 : c.chunks[0];
        // Stands in for a read call: a positive count for bytes delivered, 0 at the end, negative
        // for a failure. A chunk larger than `size` is handed out over several calls. For {3, -1}
        // the first call gives 3 bytes, and the second moves on to -1 and fails.
        auto readSome = [&](char* buffer, std::size_t size) -> long long {
            while (left == 0 && next + 1 < c.chunks.size()) left = c.chunks[++next];
            // Must come before the fill: a negative count would put the end of the filled range
            // before `buffer`.
            if (left < 0) return -1;
            const long long n = std::min<long long>(left, static_cast<long long>(size));
            std::fill(buffer, buffer + n, 'x');
            left -= n;
            return n;
        };
        std::string out;
        EXPECT_EQ(readBoundedWith(readSome, c.limit, out), c.result) << c.limit;
        if (c.result == BoundedRead::Done) {
            EXPECT_EQ(out.size(), c.read) << c.limit;
        }
    }
}

TEST(UserOptions, OneOptionPerLineCommentsAndBlanksIgnored) {
    using V = std::vector<std::string>;
    // The row with an embedded NUL passes its length, 13, because a string built from the bare
    // literal would end at the NUL. That line is dropped whole, and the "-Dok" after it still
    // counts.
    const std::pair<std::string, V> cases[] = {
        {"-Xmx512m\n", V{"-Xmx512m"}},
        {"-Xmx512m", V{"-Xmx512m"}}, // no line end after the last line
        {"# memory\n\n   \n-Xmx512m\n  # indented comment\n", V{"-Xmx512m"}},
        {"-Da=1\r\n-Db=x y\r\n", V{"-Da=1", "-Db=x y"}}, // CR LF; a value keeps its spaces
        {"  \t-Dtrimmed=1 \t\n", V{"-Dtrimmed=1"}},
        {"\xEF\xBB\xBF-Dafter.bom=1\n", V{"-Dafter.bom=1"}},
        // Not options: skipped, the lines around them kept.
        {"-Da\nXmx512m\nrm -rf /\n-Db\n", V{"-Da", "-Db"}},
        {std::string("-Dnul\0x\n-Dok\n", 13), V{"-Dok"}},
        {"", V{}},
        {"\n\n", V{}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseUserOptions(text), expected) << text;
}

// Only a dot in the last path component starts an extension, so the dots in "app.d" and "v.1"
// stay. The separator is an argument, which lets Windows paths be checked on any system.
TEST(UserOptions, FileIsNamedAfterTheExecutableLessItsExtension) {
    EXPECT_EQ(userOptionsPath("/opt/app/velkor", '/'), "/opt/app/velkor.vmoptions");
    EXPECT_EQ(userOptionsPath("/opt/app.d/velkor", '/'), "/opt/app.d/velkor.vmoptions");
    EXPECT_EQ(userOptionsPath("C:\\Apps\\velkor.exe", '\\'), "C:\\Apps\\velkor.vmoptions");
    EXPECT_EQ(userOptionsPath("C:\\v.1\\velkor", '\\'), "C:\\v.1\\velkor.vmoptions");
}

// A space splits only when a dash comes right after it. In "-Da=1  -Db" the first space is
// followed by another space and stays in "-Da=1 ", and the second one splits. A leading " -"
// yields an empty first option, so an empty option is not the end; only null is.
TEST(VmArgs, SplitAtASpaceBeforeADash) {
    using V = std::vector<std::string>;
    const std::pair<std::string, V> cases[] = {
        {"-Xmx64m", V{"-Xmx64m"}},           {"-Da=1 -Db=2 -Dc=3", V{"-Da=1", "-Db=2", "-Dc=3"}},
        {"-Dname=a b c", V{"-Dname=a b c"}}, {"-Dx=1   ", V{"-Dx=1   "}},
        {" -Dx=1", V{"", "-Dx=1"}},          {"-Da=1  -Db", V{"-Da=1 ", "-Db"}},
        {"-Da=x-y -", V{"-Da=x-y", "-"}},    {"", V{}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(tokenize(text), expected) << text;
}

// Flags are matched as substrings, so "NOTSINGLEDOUT" sets `single` while "sing le" does not.
// `upper` is the text afterwards, as the parser turns it to upper case in place.
TEST(LaunchFlags, FoundAnywhereInAnyCase) {
    struct Case {
        const char* text;
        bool dde, single;
        const char* upper;
        bool cds = false, lazy = false, installed = false;
    };
    const Case cases[] = {
        {"", false, false, ""},
        {"single", false, true, "SINGLE"},
        {"Dde_Connect", true, false, "DDE_CONNECT"},
        {"NOTSINGLEDOUT", false, true, "NOTSINGLEDOUT"},
        {"dde_connect,single", true, true, "DDE_CONNECT,SINGLE"},
        {"dde connect sing le", false, false, "DDE CONNECT SING LE"},
        {"cds Lazy", false, false, "CDS LAZY", true, true},
        {"single,lazy", false, true, "SINGLE,LAZY", false, true},
        {"la zy c ds", false, false, "LA ZY C DS"},
        {"CDS installed", false, false, "CDS INSTALLED", true, false, true},
    };
    for (const Case& c : cases) {
        // A writable copy, since the parser changes its argument; the + 1 takes the closing NUL
        // along.
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        const LaunchFlags f = parseLaunchFlags(text.data());
        EXPECT_EQ(f.ddeConnect, c.dde) << c.text;
        EXPECT_EQ(f.single, c.single) << c.text;
        EXPECT_EQ(f.sharing, c.cds) << c.text;
        EXPECT_EQ(f.lazy, c.lazy) << c.text;
        EXPECT_EQ(f.installed, c.installed) << c.text;
        EXPECT_STREQ(text.data(), c.upper);
    }
    EXPECT_FALSE(parseLaunchFlags(nullptr).single);
}

// The number is read from the leading digits and the rest is ignored, so "21 or later" gives 21. A
// text that does not begin with a digit gives 0, and so does "-8".
TEST(RequiredVersion, MinJavaTextGivesTheVersionAsked) {
    const std::pair<const char*, int> cases[] = {
        {"17", 17}, {"8", 8}, {"11\n", 11}, {"21 or later", 21}, {"", 0}, {"0", 0}, {"x17", 0}, {"-8", 0},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(requiredJavaVersion(text), version) << text;
    EXPECT_EQ(requiredJavaVersion(nullptr), 0);
}

// `hasParent` is needed beside `parent` because an empty parent text has two meanings:
// "/opt/velkor" has the root as its parent, written "", while "/velkor" has none. The base name
// loses only its last extension: "tool.v2.bin" becomes "tool.v2".
TEST(ExePath, PartsOfTheExecutablePath) {
    struct Case {
        const char* path;
        char sep;
        const char* dir;
        bool hasParent;
        const char* parent;
        const char* file;
        const char* base;
        const char* self;
    };
    const Case cases[] = {
        {"/opt/app/velkor", '/', "/opt/app", true, "/opt", "velkor", "velkor", "/opt/app"},
        {"/opt/velkor", '/', "/opt", true, "", "velkor", "velkor", "/opt"},
        {"/velkor", '/', "", false, "", "velkor", "velkor", "/"},
        {"/a/tool.v2.bin", '/', "/a", true, "", "tool.v2.bin", "tool.v2", "/a"},
        {"C:\\app\\velkor.exe", '\\', "C:\\app", true, "C:", "velkor.exe", "velkor", "C:\\app"},
        {"C:\\velkor.exe", '\\', "C:", false, "", "velkor.exe", "velkor", "C:\\"},
    };
    for (const Case& c : cases) {
        const ExeLocation loc = describeExecutable(c.path, c.sep);
        EXPECT_EQ(loc.exeDir, c.dir) << c.path;
        EXPECT_EQ(loc.hasParent, c.hasParent) << c.path;
        if (c.hasParent) {
            EXPECT_EQ(loc.parentDir, c.parent) << c.path;
        }
        EXPECT_EQ(loc.fileName, c.file) << c.path;
        EXPECT_EQ(loc.baseName, c.base) << c.path;
        // The directory parts carry no trailing separator, which leaves "" or "C:" for a root.
        // Neither names the root by itself, so selfContainedDir puts the separator back: "/" and
        // "C:\".
        EXPECT_EQ(selfContainedDir(loc.exeDir, c.sep), c.self) << c.path;
    }
}

TEST(ExePath, FileUrlsHoldAnyPathInAscii) {
    struct Case {
        const char* path;
        char sep;
        const char* url;
    };
    const Case cases[] = {
        {"C:\\한글\\app 1.policy", '\\', "file:/C:/%ED%95%9C%EA%B8%80/app%201.policy"},
        {"\\\\host\\share\\😀#%.policy", '\\', "file:////host/share/%F0%9F%98%80%23%25.policy"},
        {"/opt/a~b/x-y_z.policy", '/', "file:///opt/a~b/x-y_z.policy"},
        {"C:\\a/b\\c", '\\', "file:/C:/a/b/c"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileUrl(c.path, c.sep), c.url) << c.path;
}

TEST(Forwarding, CommandLineRoundTrip) {
    const char* argv[] = {"/opt/velkor", "a", "", "b c"};
    std::string line = composeCommandLine(4, const_cast<char**>(argv));
    // The length is given so that the closing NUL is part of the comparison: 12 + 2 + 1 + 4 bytes
    // for the four lines, plus 1. The empty argument survives as an empty line.
    EXPECT_EQ(line, std::string("/opt/velkor\na\n\nb c\n\0", 20));
    char* text = acceptPayload(line.data(), line.size());
    ASSERT_NE(text, nullptr);
    const auto lines = splitLines(text);
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(lines[i], argv[i]);
    // The lines point into `text`, so it is released only after the comparisons. The copy belongs
    // to the caller and goes back through std::free.
    std::free(text);
}

TEST(Forwarding, PayloadsThatAreNoCommandLineAreDropped) {
    const std::string cases[] = {
        std::string("no terminator\n"),    // no NUL inside the received bytes
        std::string("no line feed\0", 13), // nothing before the NUL is a line
        std::string("\0late\n", 6),        // the line feed comes after the NUL
        std::string(),
    };
    // size() leaves out the NUL that std::string keeps behind its content, so the first case
    // really has no terminator within the length passed.
    for (const std::string& c : cases) EXPECT_EQ(acceptPayload(c.data(), c.size()), nullptr);
    // Bytes after the NUL are ignored.
    char* text = acceptPayload("x\n\0junk", 7);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "x\n");
    std::free(text);
}

TEST(Conversions, LocaleCharacterSetBothWays) {
    // The test binary runs in a UTF-8 locale (see main below).
    struct Case {
        std::string ansi;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"セーブ", u"セーブ"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        // A first call with no output and capacity 0 only counts; the second fills a buffer of
        // exactly that size and must return the same count. The emoji takes 4 bytes in one form
        // and 2 units in the other.
        const std::size_t n = platform::textToUtf16(c.ansi.data(), c.ansi.size(), nullptr, 0);
        std::u16string out(n, u'\0');
        EXPECT_EQ(platform::textToUtf16(c.ansi.data(), c.ansi.size(), out.data(), n), n);
        EXPECT_EQ(out, c.utf16);
        // Exact sizing: a three-byte character per UTF-16 unit does not fit 2 x len + 1 - 1.
        const std::size_t bytes = platform::utf16ToText(c.utf16.data(), c.utf16.size(), nullptr, 0);
        EXPECT_EQ(bytes, c.ansi.size());
        std::string back(bytes, '\0');
        platform::utf16ToText(c.utf16.data(), c.utf16.size(), back.data(), bytes);
        EXPECT_EQ(back, c.ansi);
    }
    // Invalid input is replaced, never read beyond its length.
    const char bad[] = {'a', char(0xE3), char(0x81)};
    std::u16string out(8, u'\0');
    // E3 81 starts a three-byte character that the input cuts short. Each of the two bytes is
    // replaced separately, so n is 3.
    const std::size_t n = platform::textToUtf16(bad, sizeof bad, out.data(), out.size());
    EXPECT_EQ(out.substr(0, n), std::u16string(u"a\uFFFD\uFFFD"));
    const char16_t lone[] = {0xD800, u'x'};
    std::string ansi(8, '\0');
    const std::size_t m = platform::utf16ToText(lone, 2, ansi.data(), ansi.size());
    EXPECT_EQ(ansi.substr(0, m), "\xEF\xBF\xBDx");
}

TEST(Conversions, InvalidInputBecomesOneReplacementPerUnit) {
    // UTF-8 locale: each byte outside a well-formed sequence is one U+FFFD, the rest converts.
    const std::pair<std::string, std::u16string> bytes[] = {
        {"\xC0\x80", u"\uFFFD\uFFFD"},                     // overlong
        {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\x80x\xFF", u"\uFFFDx\uFFFD"},
        {"\xE3\x81x", u"\uFFFD\uFFFDx"}, // cut before the next character
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& [ansi, utf16] : bytes) {
        // Eight units are room enough, as no row gives more than four; the unused rest is cut off
        // before comparing.
        std::u16string out(8, u'\0');
        const std::size_t n = platform::textToUtf16(ansi.data(), ansi.size(), out.data(), 8);
        EXPECT_EQ(out.substr(0, n), utf16) << ansi;
    }
    // An unpaired surrogate anywhere is U+FFFD.
    const std::pair<std::u16string, std::string> units[] = {
        {u"x\xDC00", "x\xEF\xBF\xBD"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"x\xD800", "x\xEF\xBF\xBD"},
        {u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    };
    // In the last row the first D800 has no partner and is replaced, while the following D800 DC00
    // still pair up as U+10000: 3 + 4 bytes.
    for (const auto& [utf16, ansi] : units) {
        std::string out(16, '\0');
        const std::size_t n = platform::utf16ToText(utf16.data(), utf16.size(), out.data(), 16);
        EXPECT_EQ(out.substr(0, n), ansi) << ansi;
    }
}

TEST(Conversions, ACutOutputKeepsToItsCapacityAndCountsTheWhole) {
    // The '#' filling shows whether anything is written past the capacity passed in.
    std::u16string units(6, u'#');
    EXPECT_EQ(platform::textToUtf16("セーブ!", 10, units.data(), 2), 4u);
    EXPECT_EQ(units, u"セー####");
    std::string bytes(8, '#');
    // The whole text needs 3 x 3 + 1 = 10 bytes and four may be written. The cut goes by bytes,
    // not characters: the second character leaves only its first byte, E3.
    EXPECT_EQ(platform::utf16ToText(u"セーブ!", 4, bytes.data(), 4), 10u);
    EXPECT_EQ(bytes, "\xE3\x82\xBB\xE3####");
}

TEST(ResourceBlockFormat, RoundTrip) {
    const std::vector<resblock::Item> items{{"JAR", {1, 2, 3}}, {"EMPTY", {}}, {std::string(32, 'N'), {9}}};
    const auto block = resblock::build(items);
    // The trailer is the last part of the block, so it is found from the end. The block is the
    // whole file here, which is why it starts at 0.
    const auto t = resblock::parseTrailer(block.data() + block.size() - resblock::trailerSize, block.size());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->blockStart, 0u);
    // The manifest follows the data directly; blockStart would be added here if it were not 0.
    const auto parsed = resblock::parseManifest(block.data() + t->dataSize, *t);
    ASSERT_TRUE(parsed);
    const std::vector<resblock::Entry>& entries = *parsed;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "JAR");
    EXPECT_EQ(entries[0].size, 3u);
    EXPECT_EQ(entries[1].size, 0u);
    // Offsets add up the sizes before them: 3 bytes of "JAR" and 0 of "EMPTY".
    EXPECT_EQ(entries[2].offset, 3u);
}

} // namespace

int main(int argc, char** argv) {
    // Comes before platform::initialize, so that the locale is in place when the platform layer
    // starts. LC_ALL outranks the other locale variables, and the 1 replaces a value already set,
    // so the conversion tests do not depend on the caller's environment.
    setenv("LC_ALL", "C.UTF-8", 1);
    platform::initialize();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
