/*
 * Runs a TerminalFrontEnd on a pseudo-terminal and judges it by the bytes it writes, the modes it
 * leaves and the clicks it causes. The first test works in process, stepping the engine by chosen
 * frame times. The others run their body in a forked child, because it ends in a signal or hands
 * back an exit code. The terminal is opened before the fork, so the parent can collect the child's
 * output and check the modes after its end.
 */
#include "runtime/engine/frontend/TerminalFrontEnd.h"

#include "UiFixture.h"
#include "support/World.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace zorvik {

namespace {

using engine::frontend::TerminalFrontEnd;

// The xterm sequence that leaves the alternate screen; finding it in the output shows that the
// normal screen came back.
constexpr std::string_view Leave = "\x1b[?1049l";

// A pseudo-terminal of 80x24: the front end gets the slave side, the test reads and types on the master side.
struct Pty {
    Pty() {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        // Without O_NONBLOCK, Drain would hang in read once the output is used up, instead of
        // getting -1 and returning.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    // Takes the bytes off the terminal, so each call returns just what was written since the last
    // one.
    std::string Drain() const {
        std::string out;
        char buffer[4096];
        for (ssize_t count; (count = read(master, buffer, sizeof buffer)) > 0;)
            out.append(buffer, std::size_t(count));
        return out;
    }
    void Type(std::string_view keys) const {
        EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // Line mode (ICANON) stands for a terminal given back; false means the front end still reads
    // key by key.
    bool Canonical() const {
        termios modes{};
        tcgetattr(slave, &modes);
        return modes.c_lflag & ICANON;
    }
    int master = -1;
    int slave = -1;
};

TEST(TerminalFrontEnd, RedrawsOnlyOnChangeAndAnswersTheTopBoxFromTheKeyboard) {
    Pty pty;
    testing_support::World world;
    frontend_test::UiFixture ui(world.Engine());
    {
        TerminalFrontEnd terminal({"zorvik-launcher", pty.slave, pty.slave});
        EXPECT_FALSE(pty.Canonical());
        world.Engine().SetFrontEnd(&terminal);
        world.Step();
        EXPECT_NE(pty.Drain().find("初始化游戏！"), std::string::npos);
        world.Step();
        EXPECT_EQ(pty.Drain(), "") << "nothing changed, nothing is written";

        auto& lower = ui.AddDialog("更新版本失败，请检查网络状态");
        auto& upper = ui.AddDialog("更新补丁清单失败，请检查网络状态");
        world.Step();
        EXPECT_NE(pty.Drain().find("Enter/y: 确定"), std::string::npos);

        // A key does not reach a button whose canvas group takes no input.
        auto& group = upper.object->AddComponent<engine::CanvasGroup>();
        group.interactable = false;
        pty.Type("y");
        world.Step();
        EXPECT_EQ(upper.oks + lower.oks, 0);
        group.interactable = true;
        // The count of 1 below also shows that the first "y" was dropped: had it been held back,
        // both would click now.
        pty.Type("y");
        world.Step();
        EXPECT_EQ(upper.oks, 1);
        EXPECT_EQ(lower.oks, 0);
        // With the upper box hidden, the lower one is on top, so a wrongly read Esc would count in
        // lower.cancels.
        upper.object->SetActive(false);
        pty.Type("\x1b[A");
        world.Step();
        EXPECT_EQ(lower.cancels, 0) << "an arrow key's escape sequence is not Esc";
        // The same arrow split over two reads, the second 20 ms of frame time later.
        pty.Type("\x1b");
        world.Step(0.02);
        pty.Type("[A");
        world.Step(0.02);
        // Long enough for an Esc still pending from the split arrow to run out and show up as a
        // cancel.
        world.Step(0.1);
        EXPECT_EQ(lower.cancels, 0) << "a split escape sequence is not Esc";
        pty.Type("\x1b");
        world.Step(0.02);
        world.Step(0.03);
        EXPECT_EQ(lower.cancels, 0) << "an Esc waits 50 ms for what may follow it";
        // The steps since the key add up to 50 ms before this one and to 70 ms after it, when the
        // cancel must have come.
        world.Step(0.02);
        EXPECT_EQ(lower.cancels, 1);
        // The engine was given a plain pointer, so it lets go before the block destroys the
        // terminal.
        world.Engine().SetFrontEnd(nullptr);
    }
    EXPECT_TRUE(pty.Canonical());
    EXPECT_NE(pty.Drain().find(Leave), std::string::npos);
}

// Runs `body` in a child process on a fresh terminal; returns the child's wait status and the screen bytes.
std::pair<int, std::string> InChild(Pty& pty, const std::function<int()>& body) {
    pid_t child = fork();
    // The body's own objects are destroyed when it returns; _exit then skips the exit handlers and
    // buffered output copied from the test process.
    if (child == 0)
        _exit(body());
    int status = 0;
    std::string out;
    // Output is read while waiting, since a child that filled the terminal's buffer would block in
    // write and never exit.
    while (waitpid(child, &status, WNOHANG) == 0) {
        out += pty.Drain();
        usleep(1000);
    }
    // Picks up what the child wrote between the last read and its end.
    return {status, out + pty.Drain()};
}

TEST(TerminalFrontEnd, SigtermGivesTheTerminalBackAndQuitsWith143) {
    Pty pty;
    auto [status, out] = InChild(pty, [&] {
        testing_support::World world;
        frontend_test::UiFixture ui(world.Engine());
        TerminalFrontEnd terminal({"t", pty.slave, pty.slave});
        world.Engine().SetFrontEnd(&terminal);
        world.Step();
        raise(SIGTERM);
        world.Step();
        world.Engine().SetFrontEnd(nullptr);
        // 143 is 128 + 15, the number of SIGTERM; 1 reports that the step after the signal brought
        // no quit request.
        return world.Engine().App().quitRequested ? world.Engine().App().exitCode : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);
    EXPECT_TRUE(pty.Canonical());
    EXPECT_NE(out.find(Leave), std::string::npos);
}

TEST(TerminalFrontEnd, ACrashGivesTheTerminalBackAndStillKillsTheProcess) {
    Pty pty;
    auto [status, out] = InChild(pty, [&] {
        // As in a process without a crash handler of its own (a sanitizer's would report and exit first).
        signal(SIGSEGV, SIG_DFL);
        TerminalFrontEnd terminal({"t", pty.slave, pty.slave});
        // A PROT_NONE page is mapped but faults on access, and volatile keeps the compiler from
        // dropping the write, so SIGSEGV is certain.
        auto* page =
            static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        *page = 1;
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(pty.Canonical());
    EXPECT_NE(out.find(Leave), std::string::npos);
}

TEST(TerminalFrontEnd, AnUncaughtExceptionIsReportedOnTheRestoredTerminalWithTheKeptLog) {
    Pty pty;
    auto [status, out] = InChild(pty, [&]() -> int {
        // The runtime reports an uncaught exception on stderr, which has to reach the same
        // terminal to be found in `out`.
        dup2(pty.slave, STDERR_FILENO);
        TerminalFrontEnd terminal({"t", pty.slave, pty.slave});
        terminal.Log(base::Level::Warning, "没有网络");
        // Thrown where nothing catches it (the test framework would, on this thread).
        std::thread([] { throw std::runtime_error("boom"); }).join();
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(pty.Canonical());
    std::size_t left = out.find(Leave);
    ASSERT_NE(left, std::string::npos);
    EXPECT_GT(out.find("[warning] 没有网络"), left) << out;
    EXPECT_GT(out.find("boom"), left) << out;
}

// A type that a signal handler may write. The child counts in its own copy after the fork, so the
// result returns through the exit code.
volatile sig_atomic_t earlierHandlerCalls = 0;

TEST(TerminalFrontEnd, ACrashSignalGoesFirstToTheHandlerThatWasThereBefore) {
    Pty pty;
    auto [status, out] = InChild(pty, [&] {
        // A hosted JVM handles its own SIGSEGVs and resumes; the terminal must stay as it is.
        struct sigaction earlier {};
        earlier.sa_flags = SA_SIGINFO;
        earlier.sa_sigaction = [](int, siginfo_t*, void*) { earlierHandlerCalls = earlierHandlerCalls + 1; };
        sigemptyset(&earlier.sa_mask);
        sigaction(SIGSEGV, &earlier, nullptr);
        TerminalFrontEnd terminal({"t", pty.slave, pty.slave});
        // Returns once the handlers have run; the modes are read next, while the terminal object
        // still lives, as its end restores them.
        raise(SIGSEGV);
        bool stillRaw = !pty.Canonical();
        return earlierHandlerCalls == 1 && stillRaw ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(pty.Canonical()) << "restored at the end as usual";
    EXPECT_EQ(out.find(Leave), out.rfind(Leave)) << "left the screen once, at the end";
}

} // namespace

} // namespace zorvik
