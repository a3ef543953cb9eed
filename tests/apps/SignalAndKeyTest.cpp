// The launcher and the SDK demo as a user runs them: stopped by signals in headless mode, and typed at
// through a real pseudo-terminal with escape sequences split over several reads.
#include "runtime/web/TestServer.h"
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zorvik {

namespace {

using testing_support::TestServer;
using namespace std::chrono_literals;

const std::string VersionPath = "/CDN/PC/DefaultPackage/Default/VERSION.txt";

// A child running `program` with `args`; its output goes to /dev/null unless a terminal is given.
pid_t Start(const std::vector<std::string>& command) {
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const auto& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The exit status of `child`, or -1 when it did not end on its own within `limit`.
int WaitFor(pid_t child, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    return done();
}

struct SignalCase {
    int signal;
    int exitCode;
};

class HeadlessSignal : public ::testing::TestWithParam<SignalCase> {};

// The launcher waits on the version server's answer when the signal comes; it quits through the normal path
// (components told, engine torn down) with 128 + the signal, as its --help says.
TEST_P(HeadlessSignal, QuitsThroughTheNormalPathWithItsStatus) {
    TestServer server;
    server.Serve(VersionPath, TestServer::Route{200, "1.0.3", TestServer::Fault::Hold});
    testing_support::TempFolder cache;
    pid_t launcher = Start({ZORVIK_LAUNCHER, "--headless", "--host", server.Host(), "--cache",
                            cache.Path().string(), "--state", (cache.Path() / "state").string()});
    ASSERT_TRUE(Eventually([&] { return server.HeldCount() == 1; }));

    kill(launcher, GetParam().signal);
    EXPECT_EQ(WaitFor(launcher, 10s), GetParam().exitCode);
    server.Release();
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessSignal,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143},
                                           SignalCase{SIGHUP, 129}, SignalCase{SIGQUIT, 131}),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param.signal)); });

// A program on the slave side of a fresh pseudo-terminal, with ENVIRONMENT added to the test's own; the test
// types on the master side.
struct PtyProgram {
    using Environment = std::vector<std::pair<std::string, std::string>>;
    explicit PtyProgram(const std::vector<std::string>& command, const Environment& environment = {}) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            for (const auto& arg : command)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyProgram() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
    }
    // What the program drew so far.
    const std::string& Screen() {
        char buffer[4096];
        for (ssize_t count; (count = read(master, buffer, sizeof buffer)) > 0;)
            screen.append(buffer, std::size_t(count));
        return screen;
    }
    bool Shows(const std::string& text) {
        return Eventually([&] { return Screen().find(text) != std::string::npos; }, 30s);
    }
    void Type(std::string_view bytes) const {
        EXPECT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Types each piece in its own read: the next one 20 ms later, well inside the Esc wait.
    void TypeSplit(const std::vector<std::string>& pieces) const {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(20ms);
            Type(pieces[i]);
        }
    }
    bool Running() {
        Screen();
        return waitpid(pid, &status, WNOHANG) == 0;
    }

    pid_t pid = -1;
    int master = -1;
    int status = 0;
    std::string screen;
};

// On a terminal that takes no escape sequences the launcher writes lines and reads answers; a stop signal
// still ends it through the normal path.
TEST(LauncherOnADumbTerminal, QuitsThroughTheNormalPathOnSigterm) {
    TestServer server;
    server.Serve(VersionPath, TestServer::Route{200, "1.0.3", TestServer::Fault::Hold});
    testing_support::TempFolder cache;
    PtyProgram launcher({ZORVIK_LAUNCHER, "--terminal", "--host", server.Host(), "--cache",
                         cache.Path().string(), "--state", (cache.Path() / "state").string()},
                        {{"TERM", "dumb"}});
    ASSERT_TRUE(Eventually([&] { return server.HeldCount() == 1; })) << launcher.Screen();

    kill(launcher.pid, SIGTERM);
    EXPECT_TRUE(Eventually([&] { return !launcher.Running(); }));
    EXPECT_TRUE(WIFEXITED(launcher.status) && WEXITSTATUS(launcher.status) == 143) << launcher.status;
    server.Release();
}

// The pieces of a split sequence come 20 ms apart; an Esc wait of half a second (as a user on a slow line
// sets it) keeps a loaded machine from stretching a gap into a lone Esc.
const PtyProgram::Environment SlowLineEscDelay{{"ESCDELAY", "500"}};
constexpr auto EscWaitPassed = 700ms;

// Esc answers the failure box with its cancel button, which quits; a split arrow key or Alt+letter must not.
TEST(LauncherKeys, SplitEscapeSequencesNeverQuitOnlyALoneEscDoes) {
    TestServer server;
    server.Serve(VersionPath, TestServer::Route{404, "gone"});
    testing_support::TempFolder cache;
    PtyProgram launcher({ZORVIK_LAUNCHER, "--host", server.Host(), "--cache", cache.Path().string(),
                         "--state", (cache.Path() / "state").string()},
                        SlowLineEscDelay);
    ASSERT_TRUE(launcher.Shows("Esc/n")) << launcher.Screen();

    launcher.TypeSplit({"\x1b", "[A"});
    launcher.TypeSplit({"\x1b", "[", "1;5C"});
    launcher.TypeSplit({"\x1b", "x"});
    // Longer than the Esc wait, so a misread would have quit by now.
    std::this_thread::sleep_for(EscWaitPassed);
    EXPECT_TRUE(launcher.Running());

    launcher.Type("\x1b");
    EXPECT_TRUE(Eventually([&] { return !launcher.Running(); }));
    EXPECT_TRUE(WIFEXITED(launcher.status) && WEXITSTATUS(launcher.status) == 0) << launcher.status;
}

// In the SDK demo, Esc sends the exit request and the stand-in's answer ends the program.
TEST(SdkDemoKeys, SplitEscapeSequencesNeverSendTheExitRequest) {
    // What the hosted VM still holds at exit is not ours to free (sanitized builds).
    PtyProgram demo({ZORVIK_SDK_DEMO}, {{"LSAN_OPTIONS", "suppressions=" ZORVIK_JVM_LSAN_SUPPRESSIONS},
                                        SlowLineEscDelay.front()});
    ASSERT_TRUE(demo.Shows("[Esc] exit request")) << demo.Screen();

    demo.TypeSplit({"\x1b", "[B"});
    demo.TypeSplit({"\x1b", "OD"});
    demo.TypeSplit({"\x1b", "i"});
    std::this_thread::sleep_for(EscWaitPassed);
    EXPECT_TRUE(demo.Running());
    EXPECT_EQ(demo.Screen().find("» Esc: exit"), std::string::npos);

    demo.Type("\x1b");
    EXPECT_TRUE(Eventually([&] { return !demo.Running(); }, 30s));
    EXPECT_TRUE(WIFEXITED(demo.status) && WEXITSTATUS(demo.status) == 0) << demo.status << demo.Screen();
}

} // namespace

} // namespace zorvik
