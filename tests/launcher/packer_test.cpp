// kestrel-pack's refusals and edits, and the launcher's reading of damaged resource blocks.
#include "harness.h"
#include "resource_block.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using harness::Sandbox;

namespace {

struct Refusal {
    const char* name;
    std::vector<std::string> args; // after IN OUT; "@" is replaced by the sandbox root
    std::string in;                // "" = the stub
    std::string message;           // expected part of the message
};

class PackerRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PackerRefuses, WithAMessageAndWritesNothing) {
    const Refusal& c = GetParam();
    Sandbox s;
    harness::writeFile(s.path("jar"), "PK");
    std::vector<std::string> args{c.in.empty() ? harness::stubPath() : c.in, s.path("out")};
    for (std::string a : c.args) {
        if (a.rfind("@", 0) == 0) a = s.root() + a.substr(1);
        args.push_back(a);
    }
    const auto r = s.pack(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(s.path("out")));
    EXPECT_FALSE(std::filesystem::exists(s.path("out.kestrel-pack.tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Packer, PackerRefuses,
    testing::Values(
        Refusal{"MissingInputFile", {"--file", "JAR", "@/no-such.jar"}, "", "cannot read"},
        Refusal{"MissingStub", {"--file", "JAR", "@/jar"}, "/no/such/stub", "cannot read"},
        Refusal{"NameOver32", {"--text", std::string(33, 'N'), "x"}, "", "longer than 32"},
        Refusal{"NameNotPrintable", {"--text", "BAD\tNAME", "x"}, "", "printable ASCII"},
        Refusal{"NameNotAscii", {"--text", "名前", "x"}, "", "printable ASCII"},
        Refusal{"NotTheLauncher", {"--file", "JAR", "@/jar"}, "/bin/true", "not a kestrel launcher"},
        Refusal{"UnknownOption", {"--frobnicate", "JAR"}, "", "unknown option"},
        Refusal{"MissingOperand", {"--file", "JAR"}, "", "needs NAME"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(Packer, ReplacesAndRemovesEntriesOfAPackedExecutable) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    harness::writeFile(s.path("toolkit2"), std::string(40, 'T'));
    const auto r = s.pack({s.path("app/velkor"), s.path("app/velkor"), "--file", "TOOLKIT",
                           s.path("toolkit2"), "--remove", "FILELOG", "--remove", "ABSENT"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(s.path("app/velkor").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    const auto launched = s.launch("app/velkor");
    EXPECT_EQ(launched.exitCode, 0) << launched.err;
    const auto log = s.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "DefineClass Toolkit size=40"), log.end());
    for (const auto& line : log) EXPECT_EQ(line.find("FileLogStream"), std::string::npos);
    // Packing again does not grow the stub part: the old block is replaced, not kept.
    const auto before = std::filesystem::file_size(s.path("app/velkor"));
    ASSERT_EQ(s.pack({s.path("app/velkor"), s.path("again")}).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(s.path("again")), before);
}

TEST(Packer, RefusesADamagedBlock) {
    Sandbox s;
    s.packFull("app/velkor");
    std::string bytes = harness::readFile(s.path("app/velkor"));
    bytes[bytes.size() - 3] ^= 0x55; // inside the manifest CRC
    harness::writeFile(s.path("damaged"), bytes);
    const auto r = s.pack({s.path("damaged"), s.path("out")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("damaged resource block"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(s.path("out")));
}

// A block whose manifest is made hostile but carries a matching CRC.
std::string withManifest(const std::string& stub, const std::vector<unsigned char>& manifest,
                         std::uint32_t count, std::uint32_t dataSize, const std::string& data) {
    auto u32 = [](std::uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
        return s;
    };
    std::string out = stub + data + std::string(manifest.begin(), manifest.end());
    out += "KSTRLRES" + u32(1) + u32(count) + u32(dataSize) + u32(std::uint32_t(manifest.size())) +
           u32(kestrel::resblock::crc32(manifest.data(), manifest.size()));
    return out;
}

std::vector<unsigned char> entry(const std::string& name, std::uint32_t offset, std::uint32_t size) {
    std::vector<unsigned char> m{static_cast<unsigned char>(name.size())};
    for (char c : name) m.push_back(static_cast<unsigned char>(c));
    for (std::uint32_t v : {offset, size})
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return m;
}

TEST(ResourceBlock, DamagedOrHostileBlocksMeanNoResources) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const std::string packed = harness::readFile(s.path("app/velkor"));
    const std::string stub = harness::readFile(harness::stubPath());
    auto concat = [](std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto trailerPatched = [&](std::size_t fromEnd, std::uint32_t value) {
        std::string b = packed;
        for (int i = 0; i < 4; ++i) b[b.size() - fromEnd + i] = char(value >> (8 * i));
        return b;
    };
    const std::string data(64, 'd');
    const std::vector<std::pair<const char*, std::string>> variants{
        {"truncated by one byte", packed.substr(0, packed.size() - 1)},
        {"cut inside the data", packed.substr(0, stub.size() + 100) + packed.substr(packed.size() - 28)},
        {"garbled manifest", [&] { std::string b = packed; b[b.size() - 40] ^= 0x20; return b; }()},
        {"data size beyond the file", trailerPatched(12, 0xFFFFFF00u)},
        {"manifest size beyond the file", trailerPatched(8, 0x7FFFFFFFu)},
        {"entry count out of reach", trailerPatched(16, 0xFFFFFFFFu)},
        {"entry past the data", withManifest(stub, entry("TOOLKIT", 60, 10), 1, 64, data)},
        {"entry of huge size", withManifest(stub, entry("TOOLKIT", 1, 0xFFFFFFFFu), 1, 64, data)},
        {"zero-length name", withManifest(stub, entry("", 0, 4), 1, 64, data)},
        {"name over 32", withManifest(stub, entry(std::string(33, 'A'), 0, 4), 1, 64, data)},
        {"repeated name", withManifest(stub, concat(entry("TOOLKIT", 0, 4), entry("TOOLKIT", 4, 4)), 2, 64, data)},
        {"count larger than the manifest", withManifest(stub, entry("TOOLKIT", 0, 4), 2, 64, data)},
        {"bytes left over", withManifest(stub, concat(entry("TOOLKIT", 0, 4), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1, 64, data)},
        {"no block at all", stub},
    };
    for (const auto& [what, bytes] : variants) {
        harness::writeFile(s.path("app/velkor"), bytes);
        std::filesystem::permissions(s.path("app/velkor"), std::filesystem::perms::owner_all);
        const auto r = s.launch("app/velkor");
        // No resources: the VM starts, then the first required class is missing.
        EXPECT_EQ(r.exitCode, 253) << what << "\n" << r.err;
        EXPECT_EQ(r.err, "velkor: Fialed to define class: Toolkit\n") << what;
    }
}

} // namespace
