// The launch sequence run end to end on packed executables with the scripted VM.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <iconv.h>

using harness::Sandbox;

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The box text as the launcher prints it without a display: "TITLE: TEXT", one line feed.
std::string box(const std::string& text) {
    return "velkor: " + text + (text.empty() || text.back() != '\n' ? "\n" : "");
}

TEST(Launch, ALargeArchiveArrivesWholeInSlices) {
    // Over two slices and a part: every byte in its place, although the pages behind each slice
    // are let go once it is copied (and the texts before it were edited in place).
    Sandbox s;
    s.installRuntime("app/jre");
    std::string jar(2 * 1048576 + 12345, '\0');
    unsigned x = 12345;
    for (char& c : jar) c = char((x = x * 1103515245u + 12345u) >> 23);
    harness::writeFile(s.path("big.jar"), jar);
    s.packFull("app/velkor", {"--file", "JAR", s.path("big.jar"), "--text", "EXTFLAGS", "single", "--text",
                              "VMARGS", "-Da=1 -Db=2", "--allow-incomplete"});
    const auto r = s.launch("app/velkor");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    unsigned hash = 2166136261u;
    for (char c : jar) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    const auto log = s.log();
    for (const std::string& line :
         {std::string("SetByteArrayRegion 0 1048576"), std::string("SetByteArrayRegion 1048576 1048576"),
          std::string("SetByteArrayRegion 2097152 12345"),
          "CallStaticObjectMethod Loader.load size=" + std::to_string(jar.size()) + " fnv=" + hex,
          std::string("  option -Db=2")})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

// The rows of a case table in tests/cases (shared with the Wine tests), less comments and blank
// lines, each split at `sep` into `n` fields (the last one takes the rest of the line).
std::vector<std::vector<std::string>> tableRows(const std::string& name, char sep, std::size_t n) {
    std::istringstream in(harness::readFile(std::string(TEST_CASES_DIR) + "/" + name));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> row(n);
        for (std::size_t i = 0; i + 1 < n; ++i) std::getline(fields, row[i], sep);
        std::getline(fields, row[n - 1]);
        rows.push_back(row);
    }
    if (rows.empty()) throw std::runtime_error("no cases in " + name);
    return rows;
}

// A table's text with \n and \r read as line feed and carriage return.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r')) {
            out += s[++i] == 'n' ? '\n' : '\r';
        } else {
            out += s[i];
        }
    }
    return out;
}

// The words of a text separated by blanks.
std::vector<std::string> wordsOf(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

TEST(Launch, FullStartCallsTheVmInOrder) {
    Sandbox s;
    const std::string exe = s.path("app/velkor");
    std::vector<std::string> args, calls, logged;
    for (auto& row : tableRows("full_start.txt", ' ', 2)) {
        const std::string& kind = row[0];
        std::string& text = row[1];
        if (kind == "args") {
            args = wordsOf(text);
        } else if (kind == "calls") {
            for (const std::string& call : wordsOf(text)) calls.push_back(call);
        } else if (kind == "calls-windows") {
            continue;
        } else if (kind == "logged") {
            if (const auto at = text.find("{exe}"); at != std::string::npos) text.replace(at, 5, exe);
            logged.push_back(text);
        } else {
            ADD_FAILURE() << "not a line of full_start.txt: " << kind << " " << text;
        }
    }
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const auto r = s.launch("app/velkor", args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(s.calls(), calls);

    const auto log = s.log();
    for (const std::string& line : logged) {
        bool found = false;
        for (const auto& l : log) found = found || l.rfind(line, 0) == 0;
        EXPECT_TRUE(found) << "missing: " << line;
    }
}

struct FailureCase {
    std::string name;
    std::map<std::string, std::string> env;
    std::vector<std::string> packExtra;
    std::string err;
    int exitCode;           // as the shell sees it
    bool startOnly = false; // err is the start of what is written
};

// The rows of failures.txt: name|packer arguments|setting|exit code|box or stderr|text.
std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    for (const auto& f : tableRows("failures.txt", '|', 6)) {
        FailureCase c{f[0], {}, wordsOf(f[1]), "", std::stoi(f[3]) & 0xFF};
        if (const auto eq = f[2].find('='); eq != std::string::npos)
            c.env[f[2].substr(0, eq)] = f[2].substr(eq + 1);
        std::string text = unescape(f[5]);
        c.startOnly = text.ends_with("...");
        if (c.startOnly) text.resize(text.size() - 3);
        c.err = f[4] == "box" ? box(text) : text + "\n";
        if (c.startOnly) c.err.pop_back(); // box() ended it
        cases.push_back(c);
    }
    return cases;
}

class FailureTable : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTable, ShowsItsMessageAndEndsWithItsCode) {
    const FailureCase& c = GetParam();
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor", c.packExtra);
    const auto r = s.launch("app/velkor", {}, c.env);
    EXPECT_EQ(c.startOnly ? r.err.substr(0, c.err.size()) : r.err, c.err);
    EXPECT_EQ(r.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Launch, FailureTable, testing::ValuesIn(failureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(Launch, MainThrowingLeavesTheVmAlone) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    s.launch("app/velkor", {}, {{"SCRIPTEDJVM_THROW", "main:java.lang.Error: x"}});
    const auto calls = s.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DestroyJavaVM"), 0);
    EXPECT_TRUE(contains(calls, "ExceptionDescribe"));
}

TEST(Launch, AnUncaughtExceptionEndsTheProcessFromItsThread) {
    // The native does not return to the VM: the process ends inside it, with -1, through the VM's
    // System.exit (UncaughtHandler.shutdown) so that shutdown hooks run; with no such method in
    // the handler class, through the C library's exit.
    for (const char* fail : {"", "GetStaticMethodID:shutdown"}) {
        Sandbox s;
        s.installRuntime("app/jre");
        s.packFull("app/velkor");
        const auto r =
            s.launch("app/velkor", {},
                     {{"SCRIPTEDJVM_UNCAUGHT", "java.lang.Error: late"}, {"SCRIPTEDJVM_FAIL", fail}});
        EXPECT_EQ(r.exitCode, 255) << fail;
        EXPECT_EQ(r.err, box("java.lang.Error: late")) << fail;
        const auto log = s.log();
        EXPECT_TRUE(contains(log, "  uncaught \"java.lang.Error: late\""));
        EXPECT_EQ(contains(log, "CallStaticVoidMethod UncaughtHandler.shutdown"), *fail == '\0');
        EXPECT_FALSE(contains(log, "  uncaught native returned")) << fail;
    }
}

// A VM that refuses to start says why through the vfprintf hook and ends through its exit or
// abort hook, or returns an error: the box of a failed creation carries its words.
struct RefusalCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::string err;
    int exitCode;
};

class VmRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(VmRefusal, IsReportedWithTheVmsWords) {
    const RefusalCase& c = GetParam();
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const auto r = s.launch("app/velkor", {}, c.env);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exitCode, c.exitCode);
}

const std::string words = "Error occurred during initialization of VM\nToo small maximum heap";

INSTANTIATE_TEST_SUITE_P(
    Launch, VmRefusal,
    testing::Values(
        RefusalCase{
            "CreationFails",
            {{"SCRIPTEDJVM_SAY", "Unrecognized option: -Xfoo"}, {"SCRIPTEDJVM_FAIL", "JNI_CreateJavaVM"}},
            box("JavaVM を作成できませんでした。\r\n\r\nUnrecognized option: -Xfoo"),
            255},
        RefusalCase{"VmExitsWhileStarting",
                    {{"SCRIPTEDJVM_SAY", words}, {"SCRIPTEDJVM_END", "exit:1"}},
                    box("JavaVM を作成できませんでした。\r\n\r\n" + words),
                    255},
        RefusalCase{"VmAbortsWhileStarting",
                    {{"SCRIPTEDJVM_SAY", words}, {"SCRIPTEDJVM_END", "abort"}},
                    box("JavaVM を作成できませんでした。\r\n\r\n" + words),
                    255},
        // The VM's Java code writes to standard error itself, past the hook, and in order.
        RefusalCase{"JavaCodeRefusesWhileStarting",
                    {{"SCRIPTEDJVM_SAY", "first"},
                     {"SCRIPTEDJVM_SAY_RAW", "Error occurred during initialization of boot layer"},
                     {"SCRIPTEDJVM_END", "abort"}},
                    box("JavaVM を作成できませんでした。\r\n\r\nfirst\nError occurred during initialization "
                        "of boot layer"),
                    255},
        // Not refusals: what the VM says while starting or later reaches standard error.
        RefusalCase{"VmEndsWithSuccessWhileStarting",
                    {{"SCRIPTEDJVM_SAY", "dumped"}, {"SCRIPTEDJVM_END", "exit:0"}},
                    "dumped\n",
                    0},
        RefusalCase{"WarningsOfAStartingVm", {{"SCRIPTEDJVM_SAY", "VM warning: x"}}, "VM warning: x\n", 0},
        RefusalCase{"WordsOfARunningVm",
                    {{"SCRIPTEDJVM_SAY_LATER", "WARNING in native method\n"}},
                    "WARNING in native method\n",
                    0}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(Launch, ALongExceptionTextIsShownWhole) {
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const std::string text = "java.lang.Error: " + std::string(5000, 'x');
    const auto r = s.launch("app/velkor", {}, {{"SCRIPTEDJVM_THROW", "main:" + text}});
    EXPECT_EQ(r.err, box(text));
    EXPECT_EQ(r.exitCode, 255);
}

TEST(Launch, NoRuntimeAnywhereCannotCreateTheVm) {
    Sandbox s;
    s.packFull("app/velkor");
    const auto r = s.launch("app/velkor", {}, {{"PATH", s.path("empty")}});
    EXPECT_EQ(r.err, box("JavaVM を作成できませんでした。"));
    EXPECT_EQ(r.exitCode, 255);
}

// Optional resources, the runtime version and misses decide the silent steps.
struct SilentCase {
    const char* name;
    std::vector<std::string> packExtra;
    std::map<std::string, std::string> env; // SCRIPTEDJVM_VERSION is 150 unless given
    bool logInitialized;                    // FileLogStream.initialize called
    bool hookInstalled;                     // RegisterNatives called
};

class SilentSteps : public testing::TestWithParam<SilentCase> {};

TEST_P(SilentSteps, GoOnWithoutAWord) {
    const SilentCase& c = GetParam();
    Sandbox s;
    s.installRuntime("app/jre");
    // VMARGS is looked up just before FILELOG: a stale cache would answer for the missing one.
    std::vector<std::string> extra{"--text", "VMARGS", "-Xss1m"};
    extra.insert(extra.end(), c.packExtra.begin(), c.packExtra.end());
    s.packFull("app/velkor", extra);
    std::map<std::string, std::string> env{{"SCRIPTEDJVM_VERSION", "150"}};
    for (const auto& [k, v] : c.env) env[k] = v;
    const auto r = s.launch("app/velkor", {}, env);
    // The scripted VM stops at any call made with an exception pending.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto log = s.log();
    bool defineTried = false;
    for (const auto& l : log) defineTried = defineTried || l.rfind("DefineClass FileLogStream", 0) == 0;
    // A missing resource is not handed to DefineClass; a present one is, with its own size.
    const bool fileLogPresent = c.packExtra != std::vector<std::string>{"--remove", "FILELOG"};
    EXPECT_EQ(defineTried, fileLogPresent);
    if (fileLogPresent) {
        EXPECT_TRUE(contains(log, "DefineClass FileLogStream size=13"));
    }
    EXPECT_EQ(contains(log, "CallStaticVoidMethod FileLogStream.initialize \"" + s.path("app/velkor") + "\""),
              c.logInitialized);
    EXPECT_EQ(contains(s.calls(), "RegisterNatives"), c.hookInstalled);
    EXPECT_TRUE(contains(log, "CallStaticVoidMethod velkor/Velkor.main []"));
}

INSTANTIATE_TEST_SUITE_P(
    Launch, SilentSteps,
    testing::Values(
        SilentCase{"Version150InstallsTheHook", {}, {}, true, true},
        SilentCase{"Version149DoesNot", {}, {{"SCRIPTEDJVM_VERSION", "149"}}, true, false},
        SilentCase{"NoHandlerResource", {"--remove", "HANDLER"}, {}, true, false},
        SilentCase{"NoFileLogResource", {"--remove", "FILELOG"}, {}, false, true},
        // Misses that leave an exception pending, which the next step must not inherit.
        SilentCase{
            "FileLogNotDefinable", {}, {{"SCRIPTEDJVM_FAIL", "DefineClass:FileLogStream"}}, false, true},
        SilentCase{
            "HandlerNotDefinable", {}, {{"SCRIPTEDJVM_FAIL", "DefineClass:UncaughtHandler"}}, true, false},
        SilentCase{
            "NoInitializeMethods", {}, {{"SCRIPTEDJVM_FAIL", "GetStaticMethodID:initialize"}}, false, false},
        SilentCase{"NoRuntimeVersionMethod",
                   {},
                   {{"SCRIPTEDJVM_FAIL", "GetStaticMethodID:getRuntimeVersion"}},
                   true,
                   false},
        // Calls that throw: the exception is cleared where it arose, not shown later as main's.
        SilentCase{"LogInitializeThrows",
                   {},
                   {{"SCRIPTEDJVM_THROW", "FileLogStream.initialize:java.io.IOException: ro"}},
                   true,
                   true},
        SilentCase{"HandlerInitializeThrows",
                   {},
                   {{"SCRIPTEDJVM_THROW", "UncaughtHandler.initialize:java.lang.Error: no"}},
                   true,
                   false},
        SilentCase{"RuntimeVersionThrows",
                   {},
                   {{"SCRIPTEDJVM_THROW", "getRuntimeVersion:java.lang.Error: no"}},
                   true,
                   false}),
    [](const testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

TEST(Launch, ArgumentsReachMainInOrder) {
    struct Case {
        std::vector<std::string> args;
        std::string logged;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{""}, "[\"\"]"},
        {{"a", "", "b c"}, "[\"a\", \"\", \"b c\"]"},
        {{"セーブ.dat"}, "[\"セーブ.dat\"]"},
    };
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    for (const Case& c : cases) {
        const auto r = s.launch("app/velkor", c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(contains(s.log(), "CallStaticVoidMethod velkor/Velkor.main " + c.logged)) << c.logged;
    }
}

TEST(Launch, UncaughtExceptionBeforeTheHookIsNotHandled) {
    // On a runtime before 1.5 no native is registered: the launcher does not react.
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const auto r =
        s.launch("app/velkor", {}, {{"SCRIPTEDJVM_VERSION", "149"}, {"SCRIPTEDJVM_UNCAUGHT", "x"}});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Launch, TheDialogGetsTheTextInUtf8WhateverTheLocale) {
    // With a display the box is SDL's warning dialog, which wants UTF-8 text. The fixed
    // Japanese texts must reach it readable in an ASCII locale too.
    Sandbox s;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    for (const char* locale : {"C.UTF-8", "C"}) {
        std::remove(s.path("dialog.log").c_str());
        const auto r = s.launch("app/velkor", {},
                                {{"SCRIPTEDJVM_FAIL", "JNI_CreateJavaVM"},
                                 {"LC_ALL", locale},
                                 {"DISPLAY", ":99"},
                                 {"LD_LIBRARY_PATH", RECORDING_SDL_DIR},
                                 {"RECORDING_SDL_LOG", s.path("dialog.log")}});
        EXPECT_EQ(r.exitCode, 255) << locale;
        EXPECT_EQ(r.err, "") << locale;
        EXPECT_EQ(harness::readFile(s.path("dialog.log")),
                  "flags=0x20\ntitle=velkor\ntext=JavaVM を作成できませんでした。\n")
            << locale;
    }
}

std::string convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    char* dst = out.data();
    std::size_t inLeft = text.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

TEST(Launch, TextCrossesInTheLocalesCharacterSet) {
    // A double-byte locale built for the test: arguments come in as its bytes, and the
    // exception text goes out as its bytes.
    Sandbox s;
    harness::makeDirs(s.path("loc"));
    const auto made =
        harness::run("/usr/bin/localedef", {"-i", "ja_JP", "-f", "EUC-JP", s.path("loc/ja_JP.EUC-JP")},
                     {{"PATH", "/usr/bin:/bin"}});
    if (!std::filesystem::exists(s.path("loc/ja_JP.EUC-JP")))
        GTEST_SKIP() << "cannot build a ja_JP.EUC-JP locale: " << made.err;
    s.installRuntime("app/jre");
    s.packFull("app/velkor");
    const std::map<std::string, std::string> env{{"LOCPATH", s.path("loc")},
                                                 {"LC_ALL", "ja_JP.EUC-JP"},
                                                 {"SCRIPTEDJVM_THROW", "main:java.lang.Error: ファイル"}};
    const auto r = s.launch("app/velkor", {convert("セーブ", "EUC-JP", "UTF-8")}, env);
    EXPECT_TRUE(contains(s.log(), "CallStaticVoidMethod velkor/Velkor.main [\"セーブ\"]"));
    EXPECT_EQ(r.err, "velkor: " + convert("java.lang.Error: ファイル", "EUC-JP", "UTF-8") + "\n");
    EXPECT_EQ(r.exitCode, 255);
    // The launcher's own texts too.
    const auto failed = s.launch(
        "app/velkor", {},
        {{"LOCPATH", s.path("loc")}, {"LC_ALL", "ja_JP.EUC-JP"}, {"SCRIPTEDJVM_FAIL", "JNI_CreateJavaVM"}});
    EXPECT_EQ(failed.err, convert("velkor: JavaVM を作成できませんでした。\n", "EUC-JP", "UTF-8"));
}

TEST(Launch, AFolderAndArgumentOutsideALatin1LocaleStillStart) {
    // Paths and arguments are bytes on POSIX: in a Latin-1 locale, UTF-8 names of Hangul and an
    // emoji still start the program, reach the VM's options byte for byte, and reach Java as the
    // locale reads those bytes (one character per byte), which the VM's file names map back to
    // the same bytes.
    Sandbox s;
    harness::makeDirs(s.path("loc"));
    const auto made = harness::run("/usr/bin/localedef",
                                   {"-i", "de_DE", "-f", "ISO-8859-1", s.path("loc/de_DE.ISO-8859-1")},
                                   {{"PATH", "/usr/bin:/bin"}});
    if (!std::filesystem::exists(s.path("loc/de_DE.ISO-8859-1")))
        GTEST_SKIP() << "cannot build a de_DE.ISO-8859-1 locale: " << made.err;
    const std::string folder = "한글😀";
    const std::string argument = "파일😀.sav";
    s.installRuntime(folder + "/jre");
    s.packFull(folder + "/velkor");
    const auto r = s.launch(folder + "/velkor", {argument},
                            {{"LOCPATH", s.path("loc")}, {"LC_ALL", "de_DE.ISO-8859-1"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto log = s.log();
    EXPECT_TRUE(contains(log, "  option -Djava.application.path=" + s.path(folder)));
    EXPECT_TRUE(contains(log, "CallStaticVoidMethod velkor/Velkor.main [\"" +
                                  convert(argument, "UTF-8", "ISO-8859-1") + "\"]"));
    EXPECT_TRUE(contains(log, "CallStaticVoidMethod FileLogStream.initialize \"" +
                                  convert(s.path(folder + "/velkor"), "UTF-8", "ISO-8859-1") + "\""));
}

} // namespace
