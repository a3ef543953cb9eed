// Runs the launcher against the sample content served on loopback, the way users run it: with the
// log options, and on a terminal that takes no escape sequences.
#include "ProgramRun.h"
#include "runtime/assets/ContentFixture.h"

#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <thread>

namespace zorvik {

namespace {

using testing_support::ProgramRun;
using testing_support::RunProgram;

// Splits at each newline and drops it. A text that ends in a newline gives no empty line at the
// end, so "a\nb\n" gives two lines, while an empty line in the middle is kept and counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Serves a build of the sample content from a thread of the test process, while the launcher under
// test is a child process that reaches it over loopback. The cache and state folders lie in the
// fixture's temp folder, so runs within one test share them and other tests don't.
class LauncherRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
        ProgramRun build = RunProgram(ZORVIK_CONTENT_TOOL, {"build", SAMPLE_CONTENT_SOURCE, Out().string()});
        ASSERT_EQ(build.status, 0) << build.err;
        ASSERT_TRUE(_server.set_mount_point("/", (Out() / "server").string()));
        // The port is bound here, before the thread starts, so that LauncherArgs can name it. The
        // system picks a free one.
        _port = _server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(_port, 0);
        _serving = std::thread([this] { _server.listen_after_bind(); });
    }

    void TearDown() override {
        _server.stop();
        // SetUp may have been skipped or failed before the thread began, and
        // QuietKeepsWarningsAndErrorsOnly calls this by hand before the framework does. In both
        // cases there is no thread left to join.
        if (_serving.joinable())
            _serving.join();
    }

    std::filesystem::path Out() const { return _folder / "out"; }

    std::vector<std::string> LauncherArgs(std::vector<std::string> extra) const {
        std::vector<std::string> args = {
            "--host",  fmt::format("127.0.0.1:{}", _port), "--cache",   (_folder / "cache").string(),
            "--state", (_folder / "state").string(),       "--builtin", (Out() / "builtin").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    testing_support::TempFolder _folder;
    httplib::Server _server;
    int _port = 0;
    std::thread _serving;
};

TEST_F(LauncherRunTest, VerboseAddsDebugLinesAndTheLogFileHasTheSameLinesTimed) {
    std::string logFile = (_folder / "launcher.log").string();
    ProgramRun run =
        RunProgram(ZORVIK_LAUNCHER, LauncherArgs({"--headless", "--yes", "-v", "--log-file", logFile}));
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* debug : {"[debug] State FsmCheckNetwork took ", "/Default/VERSION.txt: 200 (",
                              ".bundle from byte 0: 200, ", "[debug] Downloaded "})
        EXPECT_NE(run.err.find(debug), std::string::npos) << debug << "\n" << run.err;
    std::vector<std::string> printed = Lines(run.err);
    std::vector<std::string> logged = Lines(testing_support::ReadFile(logFile));
    ASSERT_EQ(logged.size(), printed.size());
    // The expression must match the whole line. Its one group is what follows the time, so a time
    // followed by "[info] x" is compared as "[info] x".
    const std::regex timed(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.*))");
    for (std::size_t i = 0; i < logged.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(logged[i], match, timed)) << logged[i];
        EXPECT_EQ(match[1], printed[i]);
    }
}

TEST_F(LauncherRunTest, QuietKeepsWarningsAndErrorsOnly) {
    ProgramRun normal = RunProgram(ZORVIK_LAUNCHER, LauncherArgs({"--headless", "--yes"}));
    ASSERT_EQ(normal.status, 0) << normal.err;
    EXPECT_NE(normal.err.find("[info] "), std::string::npos);
    EXPECT_EQ(normal.err.find("[debug] "), std::string::npos);
    // The cache is full now; a run against a server that has gone logs a warning or an error.
    TearDown();
    ProgramRun quiet = RunProgram(ZORVIK_LAUNCHER, LauncherArgs({"--headless", "-q"}));
    // Without this an empty output would pass, since the loop below would have no line to check.
    EXPECT_NE(quiet.err, "");
    for (const auto& line : Lines(quiet.err))
        EXPECT_TRUE(line.starts_with("[warning] ") || line.starts_with("[error] ")) << line;
}

// A terminal of type "dumb" on a pseudo-terminal: what the launcher writes to it, the keys typed into it.
class DumbTerminal {
public:
    explicit DumbTerminal(const std::vector<std::string>& args) {
        // forkpty returns in both processes: 0 in the child, whose standard streams are now the
        // terminal, and the child's pid in the test, where _fd is the side to read and type on.
        _pid = ::forkpty(&_fd, nullptr, nullptr, nullptr);
        if (_pid == 0) {
            ::setenv("TERM", "dumb", 1);
            // A test run in the background inherits an ignored SIGINT; a person's launcher would not.
            ::signal(SIGINT, SIG_DFL);
            // execv wants a list that ends in a null pointer. It returns only on failure, and the
            // child then leaves with 127 instead of going on as a second copy of the test.
            std::vector<char*> argv = {const_cast<char*>(ZORVIK_LAUNCHER)};
            for (const auto& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(ZORVIK_LAUNCHER, argv.data());
            ::_exit(127);
        }
    }
    ~DumbTerminal() {
        // A pid that was waited for may belong to another process by now, so it is killed only
        // while unreaped.
        if (_pid > 0 && !_reaped) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        ::close(_fd);
    }

    // Reads until `text` has been shown; false when the launcher went quiet for 30 seconds or ended first.
    bool WaitFor(const std::string& text) {
        // Searches everything shown since the start, so a text that came along with an earlier one
        // is found without another read. The 30 seconds start anew with each piece of output.
        while (_shown.find(text) == std::string::npos) {
            pollfd ready{_fd, POLLIN, 0};
            if (::poll(&ready, 1, 30000) <= 0)
                return false;
            char buffer[4096];
            ssize_t got = ::read(_fd, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            _shown.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
    void Type(const std::string& keys) {
        ASSERT_EQ(::write(_fd, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // Reads until the launcher closes the terminal (30 seconds of silence at most), then its exit status; -1
    // when it had to be killed.
    int Ended() {
        char buffer[4096];
        bool closed = false;
        for (pollfd ready{_fd, POLLIN, 0}; !closed && ::poll(&ready, 1, 30000) > 0;) {
            ssize_t got = ::read(_fd, buffer, sizeof buffer);
            // On Linux a read fails once the last holder of the terminal's other side has closed
            // it, so an error here counts as the ordinary end.
            closed = got <= 0;
            if (!closed)
                _shown.append(buffer, static_cast<std::size_t>(got));
        }
        if (!closed)
            ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _reaped = true;
        if (!closed)
            return -1;
        // As a shell reports it: a launcher ended by SIGINT, signal 2, gives 130, and one that
        // exits by itself gives its own status.
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    [[nodiscard]] const std::string& Shown() const { return _shown; }

private:
    int _fd = -1;
    pid_t _pid = -1;
    bool _reaped = false;
    std::string _shown;
};

TEST_F(LauncherRunTest, ADumbTerminalGetsLinesAndTheBoxesAreAnsweredFromTheKeyboard) {
    // No --headless and no --yes here, so the update box has to be answered by typing.
    DumbTerminal terminal(LauncherArgs({}));
    ASSERT_TRUE(terminal.WaitFor("[y or Enter: 确定; n: 取消]")) << terminal.Shown();
    EXPECT_NE(terminal.Shown().find("发现内容更新"), std::string::npos) << terminal.Shown();
    terminal.Type("y\n");
    ASSERT_TRUE(terminal.WaitFor("开始游戏！")) << terminal.Shown();
    ASSERT_TRUE(terminal.WaitFor("Esc: quit")) << terminal.Shown();
    terminal.Type("q\n");
    EXPECT_EQ(terminal.Ended(), 0) << "a line \"q\" is the Escape key the home screen quits on\n"
                                   << terminal.Shown();
    EXPECT_EQ(terminal.Shown().find('\x1b'), std::string::npos) << "no escape sequence reaches the terminal";
}

} // namespace

} // namespace zorvik
