// Single instance and command-line forwarding between two starts of one executable.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using harness::Sandbox;

namespace {

// Executables of one test share a file name that no other test uses: the single-instance name
// is made of the file name (and the user id) only.
std::string uniqueName(const Sandbox& s) {
    return "fwd-" + std::filesystem::path(s.root()).filename().string().substr(13);
}

// The first instance's socket as the forwarding protocol names it.
// The first instance's user: the tests' own, also in a child that has become another user.
const uid_t ownerUid = getuid();

sockaddr_un instanceAddress(const std::string& fileName, socklen_t& len) {
    const std::string name = "KESTREL:MUTEX:" + fileName + ":" + std::to_string(ownerUid);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return addr;
}

int countLines(const std::vector<std::string>& log, const std::string& prefix) {
    return int(std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

struct Forwarding : testing::Test {
    Sandbox s;
    std::string exe;
    harness::Process first;

    // Packs the executable with `flags` and starts the first instance, which stays up for
    // `upMs` after main and is running main when this returns.
    void startFirst(const std::string& flags, int upMs = 2500,
                    std::map<std::string, std::string> env = {}) {
        exe = "app/" + uniqueName(s);
        s.installRuntime("app/jre");
        s.packFull(exe, {"--text", "EXTFLAGS", flags});
        env["SCRIPTEDJVM_WAIT_MS"] = std::to_string(upMs);
        first = s.startLaunch(exe, {"first"}, env);
    }
    void waitFirstRunning() {
        ASSERT_TRUE(s.waitForLog("DestroyJavaVM")) << "the first instance did not start";
    }
    harness::Result finishFirst() { return harness::finish(first); }
    // A second start; its VM calls (if any) would land in the same log.
    harness::Result second(const std::vector<std::string>& args, const std::string& from = "") {
        return harness::run(from.empty() ? s.path(exe) : from, args,
                            {{"PATH", "/usr/bin:/bin"}, {"SCRIPTEDJVM_LOG", s.path("vm.log")}},
                            s.root());
    }
};

TEST_F(Forwarding, SecondStartsHandTheirArgumentsToTheFirst) {
    startFirst("dde_connect");
    waitFirstRunning();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"a", "", "b c"}, "[\"a\", \"\", \"b c\"]"},
        {{""}, "[\"\"]"},
        {{}, "[]"},
    };
    for (const auto& [args, logged] : cases) {
        const auto r = second(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
    for (const auto& [args, logged] : cases)
        EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main " + logged, 5)) << logged;
    const auto r = finishFirst();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto log = s.log();
    EXPECT_EQ(countLines(log, "JNI_CreateJavaVM"), 1); // the second starts made no VM
    EXPECT_EQ(countLines(log, "AttachCurrentThread"), 3);
    EXPECT_EQ(countLines(log, "DetachCurrentThread"), 3);
    EXPECT_EQ(countLines(log, "NewGlobalRef"), 1);
    // Each forwarded main runs with the application's loader as its context class loader.
    EXPECT_EQ(countLines(log, "CallVoidMethod java/lang/Thread.setContextClassLoader archive"), 3);
}

TEST_F(Forwarding, ACopyUnderTheSameFileNameElsewhereIsTheSameProgram) {
    startFirst("DDE_CONNECT");
    const std::string copy = s.path("elsewhere/" + uniqueName(s));
    harness::copyFile(s.path(exe), copy, true);
    waitFirstRunning();
    EXPECT_EQ(second({"from-copy"}, copy).exitCode, 0);
    EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"from-copy\"]", 5));
    finishFirst();
}

TEST_F(Forwarding, WithBothFlagsForwardingWins) {
    startFirst("SINGLE DDE_CONNECT");
    waitFirstRunning();
    EXPECT_EQ(second({"x"}).exitCode, 0);
    EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"x\"]", 5));
    EXPECT_EQ(finishFirst().exitCode, 0);
}

TEST_F(Forwarding, SingleEndsTheSecondStartAndTellsTheFirstNothing) {
    startFirst("single", 1200);
    waitFirstRunning();
    const auto r = second({"ignored"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(finishFirst().exitCode, 0);
    const auto log = s.log();
    EXPECT_EQ(countLines(log, "JNI_CreateJavaVM"), 1);
    EXPECT_EQ(countLines(log, "AttachCurrentThread"), 0);
    // Once the first has ended the name is free again: a start runs normally.
    EXPECT_EQ(s.launch(exe).exitCode, 0);
    EXPECT_EQ(countLines(s.log(), "CallStaticVoidMethod velkor/Velkor.main"), 1);
}

TEST_F(Forwarding, ALineThatArrivesBeforeTheMainClassWaitsForIt) {
    startFirst("dde_connect", 1500, {{"SCRIPTEDJVM_CREATE_MS", "800"}});
    ASSERT_TRUE(s.waitForLog("JNI_CreateJavaVM"));
    EXPECT_EQ(second({"early"}).exitCode, 0);
    EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"early\"]", 5));
    finishFirst();
    // The forwarded call comes after the launch set the main method.
    const auto log = s.log();
    const auto mainFound = std::find(log.begin(), log.end(),
                                     "GetStaticMethodID velkor/Velkor.main ([Ljava/lang/String;)V");
    const auto attach = std::find(log.begin(), log.end(), "AttachCurrentThread");
    ASSERT_NE(attach, log.end());
    EXPECT_LT(mainFound, attach);
}

TEST_F(Forwarding, ALineForALaunchThatFailsIsDropped) {
    startFirst("dde_connect", 0,
               {{"SCRIPTEDJVM_CREATE_MS", "800"}, {"SCRIPTEDJVM_FAIL", "GetStaticMethodID:main"}});
    ASSERT_TRUE(s.waitForLog("JNI_CreateJavaVM"));
    EXPECT_EQ(second({"late"}).exitCode, 0);
    const auto r = finishFirst();
    EXPECT_EQ(r.exitCode, 247);
    EXPECT_EQ(countLines(s.log(), "AttachCurrentThread"), 0);
}

TEST_F(Forwarding, AnExceptionInAForwardedMainIsShownAndTheFirstGoesOn) {
    // Every main call throws here, the first instance's own too; the forwarded one is reported
    // by its worker without ending the process (which then ends through its own report).
    startFirst("dde_connect", 1500, {{"SCRIPTEDJVM_CREATE_MS", "600"},
                                     {"SCRIPTEDJVM_THROW", "main:java.lang.Error: fwd"}});
    ASSERT_TRUE(s.waitForLog("JNI_CreateJavaVM"));
    EXPECT_EQ(second({"boom"}).exitCode, 0);
    const auto r = finishFirst();
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.err.find("java.lang.Error: fwd"), std::string::npos);
}

// A second start with nobody serving the name, or a server that does not answer.
TEST(ForwardingLost, NoServerOrASilentOneLosesTheLineAndEndsWithZero) {
    for (bool listening : {false, true}) {
        Sandbox s;
        const std::string name = uniqueName(s);
        s.installRuntime("app/jre");
        s.packFull("app/" + name, {"--text", "EXTFLAGS", "DDE_CONNECT"});
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t len;
        sockaddr_un addr = instanceAddress(name, len);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
        if (listening) ASSERT_EQ(listen(fd, 4), 0); // never accepts, never answers
        const auto r = s.launch("app/" + name, {"lost"});
        EXPECT_EQ(r.exitCode, 0) << listening;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(s.log().empty()) << "the second start must not create a VM";
        close(fd);
    }
}

// A first instance that no longer accepts (stopped, hung) lets its accept queue fill up; a
// further connect would wait for room. The second start still gives up within its time-outs.
TEST(ForwardingLost, AFullAcceptQueueDoesNotHoldTheSecondStart) {
    Sandbox s;
    const std::string name = uniqueName(s);
    s.installRuntime("app/jre");
    s.packFull("app/" + name, {"--text", "EXTFLAGS", "DDE_CONNECT"});
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    socklen_t len;
    sockaddr_un addr = instanceAddress(name, len);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(listen(server, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        queued.push_back(fd);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) break; // queue full
    }
    ASSERT_EQ(errno, EAGAIN) << "the accept queue did not fill";
    harness::Process p = s.startLaunch("app/" + name, {"lost"});
    const auto r = harness::finishWithin(p, 5);
    EXPECT_EQ(r.exitCode, 0) << "the second start waited for the stalled first instance";
    EXPECT_EQ(r.err, "");
    for (int fd : queued) close(fd);
    close(server);
}

// Raw conversations with a running first instance.
struct Raw {
    int fd = -1;
    explicit Raw(const std::string& name) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t len;
        sockaddr_un addr = instanceAddress(name, len);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
            close(fd);
            fd = -1;
        }
        timeval tv{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Raw() {
        if (fd >= 0) close(fd);
    }
    void send(const std::string& bytes) const { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    std::string receive() const {
        char buf[16];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    }
};

std::string poke(const std::string& payload, std::uint32_t size) {
    std::string m = "P";
    for (int i = 0; i < 4; ++i) m += char(size >> (8 * i));
    return m + payload;
}

TEST_F(Forwarding, MalformedPayloadsAreDroppedAndTheServerGoesOn) {
    startFirst("dde_connect", 3000);
    waitFirstRunning();
    const std::string name = uniqueName(s);
    {
        Raw request(name);
        ASSERT_GE(request.fd, 0);
        request.send("R");
        const std::string pid = request.receive();
        ASSERT_EQ(pid.size(), 4u);
        const std::uint32_t value = std::uint32_t(std::uint8_t(pid[0])) |
                                    std::uint32_t(std::uint8_t(pid[1])) << 8 |
                                    std::uint32_t(std::uint8_t(pid[2])) << 16 |
                                    std::uint32_t(std::uint8_t(pid[3])) << 24;
        EXPECT_EQ(value, std::uint32_t(first.pid));
    }
    const std::vector<std::pair<const char*, std::string>> hostile{
        {"unknown exchange", "X"},
        {"oversized", poke("", 0xFFFFFFFFu)},
        {"cut short", poke("abc", 10)},
        {"no terminator", poke("p\nq\n", 4)},
        {"no line feed", poke(std::string("nolf\0", 5), 5)},
        {"empty", poke("", 0)},
    };
    for (const auto& [what, bytes] : hostile) {
        Raw raw(name);
        ASSERT_GE(raw.fd, 0) << what;
        raw.send(bytes);
        shutdown(raw.fd, SHUT_WR);
        raw.receive(); // an acknowledgement or the end of the conversation
    }
    EXPECT_EQ(second({"still", "served"}).exitCode, 0);
    EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"still\", \"served\"]", 5));
    EXPECT_EQ(finishFirst().exitCode, 0);
    EXPECT_EQ(countLines(s.log(), "AttachCurrentThread"), 1);
}

TEST_F(Forwarding, AClientOfAnotherUserIsRefused) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    startFirst("dde_connect", 2000);
    waitFirstRunning();
    const std::string name = uniqueName(s);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        Raw raw(name);
        if (raw.fd < 0) _exit(4);
        raw.send("R");
        if (!raw.receive().empty()) _exit(5); // no process id for a stranger
        Raw again(name);
        const std::string line = std::string("/x\nintruder\n") + '\0';
        again.send(poke(line, std::uint32_t(line.size())));
        _exit(again.receive().empty() ? 0 : 6);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    finishFirst();
    for (const auto& line : s.log()) EXPECT_EQ(line.find("intruder"), std::string::npos);
}

TEST(ForwardingLost, AServerOfAnotherUserGetsNothing) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Another user has taken the name first: the second start must not hand it its command line.
    Sandbox s;
    const std::string name = uniqueName(s);
    s.installRuntime("app/jre");
    s.packFull("app/" + name, {"--text", "EXTFLAGS", "DDE_CONNECT"});
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t squatter = fork();
    if (squatter == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t len;
        sockaddr_un addr = instanceAddress(name, len);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) _exit(4);
        timeval tv{5, 0}; // bounds the accept too
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (write(ready[1], "r", 1) != 1) _exit(5);
        const int peer = accept(fd, nullptr, nullptr);
        if (peer < 0) _exit(0); // the start did not even connect: nothing leaked
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[64];
        _exit(recv(peer, buf, sizeof buf, 0) > 0 ? 6 : 0); // anything sent is a leak
    }
    close(ready[1]); // a child that fails before it is ready ends the read
    char c;
    const bool listening = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!listening) waitpid(squatter, nullptr, 0);
    ASSERT_TRUE(listening) << "the other user could not take the name";
    const auto r = s.launch("app/" + name, {"secret"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    int status = 0;
    waitpid(squatter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
}

} // namespace
