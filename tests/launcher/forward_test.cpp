// Single instance and command-line forwarding between two starts of one executable.
#include "common/bytes.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

using harness::Sandbox;

namespace {

// Executables of one test share a file name that no other test uses: the single-instance name
// is made of the file name (and the user id) only.
std::string uniqueName(const Sandbox& s) {
    return "fwd-" + std::filesystem::path(s.root()).filename().string().substr(13);
}

// The first instance's user: the tests' own, also in a child that has become another user.
const uid_t ownerUid = getuid();

// Where a launch of the sandbox keeps the single-instance name of `fileName`: its runtime folder.
std::string instancePath(const Sandbox& s, const std::string& fileName) {
    return s.path("run/kestrel/KESTREL:MUTEX:" + fileName);
}

sockaddr_un socketAddress(const std::string& path, socklen_t& len) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    len = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return addr;
}

// The name held as a first instance holds it (its lock), with a socket bound but not yet
// listening, as before its server has started.
struct HeldName {
    int lock = -1;
    int fd = -1;
    sockaddr_un addr{};
    socklen_t len = 0;
    HeldName(const Sandbox& s, const std::string& fileName) {
        const std::string path = instancePath(s, fileName);
        mkdir(s.path("run/kestrel").c_str(), 0700);
        lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "lock not taken";
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        addr = socketAddress(path, len);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) ADD_FAILURE() << "not bound";
    }
    ~HeldName() {
        close(fd);
        close(lock);
    }
};

int countLines(const std::vector<std::string>& log, const std::string& prefix) {
    return int(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

struct Forwarding : testing::Test {
    Sandbox s;
    std::string exe;
    harness::Process first;

    // Packs the executable with `flags` and starts the first instance, which stays up for
    // `upMs` after main and is running main when this returns.
    void startFirst(const std::string& flags, int upMs = 2500, std::map<std::string, std::string> env = {}) {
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
                            {{"PATH", "/usr/bin:/bin"},
                             {"SCRIPTEDJVM_LOG", s.path("vm.log")},
                             {"XDG_RUNTIME_DIR", s.path("run")}},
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
    const auto mainFound =
        std::find(log.begin(), log.end(), "GetStaticMethodID velkor/Velkor.main ([Ljava/lang/String;)V");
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
    startFirst("dde_connect", 1500,
               {{"SCRIPTEDJVM_CREATE_MS", "600"}, {"SCRIPTEDJVM_THROW", "main:java.lang.Error: fwd"}});
    ASSERT_TRUE(s.waitForLog("JNI_CreateJavaVM"));
    EXPECT_EQ(second({"boom"}).exitCode, 0);
    const auto r = finishFirst();
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.err.find("java.lang.Error: fwd"), std::string::npos);
}

TEST_F(Forwarding, AKilledFirstInstanceLeavesNothingInTheWay) {
    startFirst("dde_connect", 20000);
    waitFirstRunning();
    kill(first.pid, SIGKILL);
    harness::finish(first);
    struct stat st;
    ASSERT_EQ(stat(instancePath(s, uniqueName(s)).c_str(), &st), 0) << "no socket was left";
    // The next start is a first one, and serves the name again.
    std::remove(s.path("vm.log").c_str());
    first = s.startLaunch(exe, {"again"}, {{"SCRIPTEDJVM_WAIT_MS", "3000"}});
    waitFirstRunning();
    EXPECT_EQ(second({"to-the-new-one"}).exitCode, 0);
    EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"to-the-new-one\"]", 5));
    EXPECT_EQ(finishFirst().exitCode, 0);
    EXPECT_EQ(countLines(s.log(), "JNI_CreateJavaVM"), 1);
}

// Where the name lives: the runtime folder when it is the user's alone, else a folder of ours in
// the temporary folder; with neither safe, every start runs as the only one.
TEST(ForwardingFolder, TheNameLivesOnlyInAFolderOfTheUsersOwn) {
    const std::string uid = std::to_string(getuid());
    struct Case {
        const char* what;
        mode_t runMode;     // of the runtime folder
        mode_t tmpOursMode; // of a kestrel-<uid> folder made before the start (0: none)
        enum { InRuntime, InTemporary, Nowhere } socket; // where the first's socket is
    };
    const std::vector<Case> cases{
        {"a private runtime folder", 0700, 0, Case::InRuntime},
        {"a runtime folder open to others", 0755, 0, Case::InTemporary},
        {"both open to others", 0755, 0755, Case::Nowhere},
    };
    for (const Case& c : cases) {
        Sandbox s;
        const std::string name = uniqueName(s);
        s.installRuntime("app/jre");
        s.packFull("app/" + name, {"--text", "EXTFLAGS", "DDE_CONNECT"});
        chmod(s.path("run").c_str(), c.runMode);
        harness::makeDirs(s.path("tmp"));
        const std::string ours = s.path("tmp/kestrel-" + uid);
        if (c.tmpOursMode != 0) {
            mkdir(ours.c_str(), c.tmpOursMode);
            chmod(ours.c_str(), c.tmpOursMode);
        }
        const std::map<std::string, std::string> env{{"TMPDIR", s.path("tmp")},
                                                     {"SCRIPTEDJVM_WAIT_MS", "1500"}};
        harness::Process first = s.startLaunch("app/" + name, {"first"}, env);
        ASSERT_TRUE(s.waitForLog("DestroyJavaVM")) << c.what;
        const std::string under = c.socket == Case::InRuntime     ? s.path("run/kestrel")
                                  : c.socket == Case::InTemporary ? ours
                                                                  : "";
        struct stat st;
        if (!under.empty()) {
            EXPECT_TRUE(stat((under + "/KESTREL:MUTEX:" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
                << c.what;
            EXPECT_TRUE(stat(under.c_str(), &st) == 0 && (st.st_mode & 0777) == 0700) << c.what;
        } else {
            EXPECT_NE(stat((s.path("run/kestrel/KESTREL:MUTEX:") + name).c_str(), &st), 0) << c.what;
            EXPECT_NE(stat((ours + "/KESTREL:MUTEX:" + name).c_str(), &st), 0) << c.what;
        }
        // Without a safe folder the second start runs a VM of its own.
        auto secondEnv = env;
        secondEnv["SCRIPTEDJVM_WAIT_MS"] = "";
        harness::Process second = s.startLaunch("app/" + name, {"second"}, secondEnv);
        const auto r = harness::finish(second);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        harness::finish(first);
        EXPECT_EQ(countLines(s.log(), "JNI_CreateJavaVM"), under.empty() ? 2 : 1) << c.what;
        EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"second\"]", 5)) << c.what;
    }
}

// A second start with nobody serving the name, or a server that does not answer.
TEST(ForwardingLost, NoServerOrASilentOneLosesTheLineAndEndsWithZero) {
    for (bool listening : {false, true}) {
        Sandbox s;
        const std::string name = uniqueName(s);
        s.installRuntime("app/jre");
        s.packFull("app/" + name, {"--text", "EXTFLAGS", "DDE_CONNECT"});
        HeldName held(s, name);
        if (listening) {
            ASSERT_EQ(listen(held.fd, 4), 0); // never accepts, never answers
        }
        const auto r = s.launch("app/" + name, {"lost"});
        EXPECT_EQ(r.exitCode, 0) << listening;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(s.log().empty()) << "the second start must not create a VM";
    }
}

// A first instance that no longer accepts (stopped, hung) lets its accept queue fill up; a
// further connect would wait for room. The second start still gives up within its time-outs.
TEST(ForwardingLost, AFullAcceptQueueDoesNotHoldTheSecondStart) {
    Sandbox s;
    const std::string name = uniqueName(s);
    s.installRuntime("app/jre");
    s.packFull("app/" + name, {"--text", "EXTFLAGS", "DDE_CONNECT"});
    HeldName held(s, name);
    ASSERT_EQ(listen(held.fd, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        queued.push_back(fd);
        if (connect(fd, reinterpret_cast<sockaddr*>(&held.addr), held.len) != 0) break; // queue full
    }
    ASSERT_EQ(errno, EAGAIN) << "the accept queue did not fill";
    harness::Process p = s.startLaunch("app/" + name, {"lost"});
    const auto r = harness::finishWithin(p, 5);
    EXPECT_EQ(r.exitCode, 0) << "the second start waited for the stalled first instance";
    EXPECT_EQ(r.err, "");
    for (int fd : queued) close(fd);
}

// Raw conversations with a running first instance.
struct Raw {
    int fd = -1;
    Raw(const Sandbox& s, const std::string& name) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        socklen_t len;
        sockaddr_un addr = socketAddress(instancePath(s, name), len);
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
    kestrel::bytes::appendLe(m, 4, size);
    return m + payload;
}

TEST_F(Forwarding, MalformedPayloadsAreDroppedAndTheServerGoesOn) {
    startFirst("dde_connect", 3000);
    waitFirstRunning();
    const std::string name = uniqueName(s);
    {
        Raw request(s, name);
        ASSERT_GE(request.fd, 0);
        request.send("R");
        const std::string pid = request.receive();
        ASSERT_EQ(pid.size(), 4u);
        EXPECT_EQ(kestrel::bytes::readLe(pid.data(), 4), std::uint32_t(first.pid));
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
        Raw raw(s, name);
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

// A peer that trickles its bytes holds only its own conversation, and only until its deadline.
TEST_F(Forwarding, ASlowPeerDoesNotHoldTheNextStart) {
    startFirst("dde_connect", 6000);
    waitFirstRunning();
    Raw slow(s, uniqueName(s));
    ASSERT_GE(slow.fd, 0);
    // A poke of 30 bytes, one every 300 ms: 9 s if nobody stopped it.
    std::atomic<int> sent{0};
    std::atomic<bool> hungUp{false};
    std::thread trickle([&] {
        const std::string bytes = poke(std::string("x\nslow\n") + std::string(17, 'y') + '\0', 25);
        for (char c : bytes) {
            if (::send(slow.fd, &c, 1, MSG_NOSIGNAL) != 1) {
                hungUp = true;
                return;
            }
            ++sent;
            usleep(300000);
        }
    });
    while (sent < 2 && !hungUp) usleep(10000); // the server is in the slow conversation
    EXPECT_EQ(second({"next"}).exitCode, 0);
    EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"next\"]", 5))
        << "the slow peer held the server";
    trickle.join();
    EXPECT_TRUE(hungUp) << "the slow peer was served to the end";
    finishFirst();
}

// Many peers that say nothing: each is hung up on by its deadline (or at once beyond the bound on
// conversations), the server's threads stay bounded, and the next start is served.
TEST_F(Forwarding, ManySilentPeersAreHungUpOnWithinBounds) {
    startFirst("dde_connect", 12000);
    waitFirstRunning();
    std::vector<int> peers;
    for (int i = 0; i < 250; ++i) {
        Raw raw(s, uniqueName(s));
        if (raw.fd < 0) break;
        peers.push_back(raw.fd);
        raw.fd = -1; // kept open, silent
    }
    EXPECT_EQ(peers.size(), 250u);
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(first.pid) + "/task"))
        ++threads;
    EXPECT_LE(threads, 40u) << "a thread for every silent peer";
    // Every silent peer sees its conversation end (hang guard: 15 s in all).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::size_t ended = 0;
    for (int fd : peers) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now())
                .count();
        char byte;
        if (left > 0 && poll(&p, 1, int(left)) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0) ++ended;
        close(fd);
    }
    EXPECT_EQ(ended, peers.size()) << "silent peers still held after 15 s";
    EXPECT_EQ(second({"after"}).exitCode, 0);
    EXPECT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"after\"]", 5));
    finishFirst();
}

// Forwarded starts that are still running bound how many more are taken: the rest are refused
// (no acknowledgement), and no thread or window is started for them.
TEST_F(Forwarding, AtMostSixteenForwardedStartsRunAtOnce) {
    startFirst("dde_connect", 0, {{"SCRIPTEDJVM_MAIN_MS", "8000"}});
    ASSERT_TRUE(s.waitForLog("CallStaticVoidMethod velkor/Velkor.main [\"first\"]"));
    int taken = 0;
    for (int i = 0; i < 40; ++i) {
        Raw raw(s, uniqueName(s));
        ASSERT_GE(raw.fd, 0);
        const std::string line = "x\nflood " + std::to_string(i) + "\n" + '\0';
        raw.send(poke(line, std::uint32_t(line.size())));
        taken += raw.receive() == "A";
    }
    EXPECT_EQ(taken, 16);
    EXPECT_EQ(finishFirst().exitCode, 0);
    EXPECT_EQ(countLines(s.log(), "AttachCurrentThread"), 16);
    EXPECT_EQ(countLines(s.log(), "CallStaticVoidMethod velkor/Velkor.main [\"flood "), 16);
}

TEST_F(Forwarding, AClientOfAnotherUserIsRefused) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    startFirst("dde_connect", 2000);
    waitFirstRunning();
    const std::string name = uniqueName(s);
    // Even with the folders open to it on the way, a stranger finds the name's folder closed;
    // and a connection that got through would be served nothing.
    chmod(s.root().c_str(), 0755);
    chmod(s.path("run").c_str(), 0755);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        Raw raw(s, name);
        if (raw.fd < 0) _exit(0); // no way in
        raw.send("R");
        if (!raw.receive().empty()) _exit(5); // no process id for a stranger
        Raw again(s, name);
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

// Runs `squat` as another user in a child, which then listens on what it took until the start
// has ended (or 10 s have passed); its exit status: 0 when nobody handed it anything.
pid_t squatAsStranger(const std::function<int()>& squat, int ready[2]) {
    const pid_t child = fork();
    if (child != 0) return child;
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = squat();
    if (fd < 0 || listen(fd, 4) != 0) _exit(4);
    timeval tv{10, 0}; // bounds the accept and the read
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (write(ready[1], "r", 1) != 1) _exit(5);
    const int peer = accept(fd, nullptr, nullptr);
    if (peer < 0) _exit(0);
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[64];
    _exit(recv(peer, buf, sizeof buf, 0) > 0 ? 6 : 0); // anything sent is a leak
}

int boundSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    socklen_t len;
    sockaddr_un addr = socketAddress(path, len);
    return bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 ? fd : -1;
}

// Another user takes the name first, each way open to them: the start must still run as a start
// of its own, and hand the other user nothing.
TEST(ForwardingStranger, ANameTakenByAnotherUserDoesNotStopTheStart) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    struct Case {
        const char* what;
        std::function<int(const Sandbox&, const std::string&)> squat;
    };
    const std::vector<Case> cases{
        {"a socket of the shared abstract namespace",
         [](const Sandbox&, const std::string& name) {
             const std::string abstract = "KESTREL:MUTEX:" + name + ":" + std::to_string(ownerUid);
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::memcpy(addr.sun_path + 1, abstract.data(), abstract.size());
             const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
             return bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 ? fd : -1;
         }},
        {"the private folder in the temporary folder, made first and open to all",
         [](const Sandbox& s, const std::string& name) {
             const std::string dir = s.path("tmp/kestrel-" + std::to_string(ownerUid));
             if (mkdir(dir.c_str(), 0777) != 0 || chmod(dir.c_str(), 0777) != 0) return -1;
             const int lock =
                 open((dir + "/KESTREL:MUTEX:" + name + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
             if (lock < 0 || flock(lock, LOCK_EX) != 0) return -1;
             return boundSocket(dir + "/KESTREL:MUTEX:" + name);
         }},
    };
    for (const Case& c : cases) {
        Sandbox s;
        const std::string name = uniqueName(s);
        s.installRuntime("app/jre");
        s.packFull("app/" + name, {"--text", "EXTFLAGS", "DDE_CONNECT"});
        // A temporary folder as /tmp is, and no runtime folder: the launch's fallback.
        chmod(s.root().c_str(), 0755);
        harness::makeDirs(s.path("tmp"));
        chmod(s.path("tmp").c_str(), 01777);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t squatter = squatAsStranger([&] { return c.squat(s, name); }, ready);
        close(ready[1]); // a child that fails before it is ready ends the read
        char byte;
        const bool squatting = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (!squatting) {
            waitpid(squatter, nullptr, 0);
            ADD_FAILURE() << c.what << ": the other user could not take the name";
            continue;
        }
        const auto r =
            s.launch("app/" + name, {"secret"}, {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", s.path("tmp")}});
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(countLines(s.log(), "CallStaticVoidMethod velkor/Velkor.main [\"secret\"]"), 1)
            << c.what << ": the start did not run";
        kill(squatter, SIGKILL); // it may still wait for a connection that never comes
        int status = 0;
        waitpid(squatter, &status, 0);
        EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                    (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
            << c.what << ": the other user was handed something (" << status << ")";
    }
}

} // namespace
