#include "runtime/engine/frontend/TerminalFrontEnd.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/KeyDecoder.h"
#include "runtime/engine/frontend/TerminalScreen.h"

#include <array>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <signal.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace engine::frontend {

namespace {

// What the signal handlers need, kept where they can reach it without locks.
struct TerminalState {
    int fd = -1;
    termios saved{};
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t interrupt = 0;
};

TerminalState state;
TerminalFrontEnd* current = nullptr;
std::terminate_handler previousTerminate = nullptr;

constexpr std::array GracefulSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int SignalLimit = 65;
struct sigaction previous[SignalLimit];

constexpr char EnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
constexpr char LeaveScreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Async-signal-safe: write and tcsetattr only.
void RestoreTerminal() {
    if (!state.active)
        return;
    state.active = 0;
    ssize_t ignored = write(state.fd, LeaveScreen, sizeof LeaveScreen - 1);
    (void)ignored;
    tcsetattr(state.fd, TCSANOW, &state.saved);
}

// An uncaught exception: give the screen back first, so that what the terminate handler prints is seen.
void OnTerminate() {
    RestoreTerminal();
    if (current)
        current->ReplayLog();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

void OnGracefulSignal(int signal) {
    if (state.interrupt) {
        // Asked twice and still running: leave now.
        RestoreTerminal();
        sigaction(signal, &previous[signal], nullptr);
        raise(signal);
        return;
    }
    RestoreTerminal();
    state.interrupt = signal;
}

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
    const struct sigaction& before = previous[signal];
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) {
            before.sa_sigaction(signal, info, context);
            return;
        }
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    RestoreTerminal();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A fault repeats when the handler returns; a signal that was sent must be sent again.
    if (info->si_code <= 0)
        raise(signal);
}

void Install(int signal, struct sigaction action) {
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &previous[signal]);
}

void Uninstall(int signal, bool crash) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    // Someone who installed a handler after us keeps it.
    bool ours = crash ? (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnCrashSignal
                      : !(current.sa_flags & SA_SIGINFO) && current.sa_handler == OnGracefulSignal;
    if (ours)
        sigaction(signal, &previous[signal], nullptr);
}

void InstallAlternateStack() {
    // Lets the crash handler run when the stack itself overflowed.
    static std::array<char, 64 * 1024> stack;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    sigaltstack(&alternate, nullptr);
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes.remove_prefix(std::size_t(written));
    }
}

bool SameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

bool TerminalFrontEnd::Available(int inputFd, int outputFd) {
    return isatty(inputFd) && isatty(outputFd);
}

TerminalFrontEnd::TerminalFrontEnd(Options options) : _options(std::move(options)) {
    if (!Available(_options.inputFd, _options.outputFd))
        throw std::runtime_error("the terminal front end needs a terminal on standard input and output");
    if (state.active)
        throw std::logic_error("only one terminal front end may run at a time");
    _stderrIsScreen = isatty(STDERR_FILENO) && SameFile(STDERR_FILENO, _options.outputFd);
    termios raw{};
    tcgetattr(_options.inputFd, &raw);
    state.fd = _options.inputFd;
    state.saved = raw;
    state.interrupt = 0;
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
    // Ctrl-C stays a signal; Ctrl-Z would stop us with the terminal still raw, so it does nothing.
    raw.c_lflag |= ISIG;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(_options.inputFd, TCSANOW, &raw);
    state.active = 1;
    WriteAll(_options.outputFd, EnterScreen);

    InstallAlternateStack();
    struct sigaction graceful {};
    graceful.sa_handler = OnGracefulSignal;
    for (int signal : GracefulSignals)
        Install(signal, graceful);
    struct sigaction crash {};
    crash.sa_sigaction = OnCrashSignal;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : CrashSignals)
        Install(signal, crash);
    static bool atExitRegistered = false;
    if (!std::exchange(atExitRegistered, true))
        std::atexit(RestoreTerminal);
    previousTerminate = std::set_terminate(OnTerminate);
    current = this;
}

TerminalFrontEnd::~TerminalFrontEnd() {
    current = nullptr;
    std::set_terminate(previousTerminate);
    RestoreTerminal();
    for (int signal : GracefulSignals)
        Uninstall(signal, false);
    for (int signal : CrashSignals)
        Uninstall(signal, true);
    ReplayLog();
}

void TerminalFrontEnd::PollInput(Engine& engine) {
    if (state.interrupt) {
        engine.Quit(128 + state.interrupt);
        return;
    }
    std::string bytes;
    char buffer[256];
    for (ssize_t count; (count = read(_options.inputFd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(count));
    if (bytes.empty())
        return;
    UiSnapshot ui = UiSnapshot::Take(engine);
    for (Key key : DecodeKeys(bytes)) {
        engine.Input().Press(key);
        const char* role = key == Key::Confirm                        ? "confirm"
                           : key == Key::Cancel || key == Key::Escape ? "cancel"
                                                                      : nullptr;
        const UiDialogView* top = ui.Top();
        if (!role || !top)
            continue;
        if (const UiButtonView* view = top->ButtonWithRole(role))
            if (Button* button = view->button.Get(); button && button->Owner().ActiveInHierarchy()) {
                button->Click();
                // One key answers one box; what the click changed is seen by the next key's frame.
                break;
            }
    }
}

void TerminalFrontEnd::Present(Engine& engine) {
    if (!state.active)
        return;
    winsize size{};
    if (ioctl(_options.outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    UiSnapshot ui = UiSnapshot::Take(engine);
    std::string status;
    {
        std::lock_guard lock(_logMutex);
        status = _lastLog;
    }
    bool resized = size.ws_col != _shownWidth || size.ws_row != _shownHeight;
    if (!resized && _shown && *_shown == ui && status == _shownStatus)
        return;
    TextCanvas canvas = TerminalScreen::Compose(ui, {_options.title, status}, size.ws_col, size.ws_row);
    Redraw(canvas, resized);
    _shown = std::move(ui);
    _shownStatus = std::move(status);
    _shownWidth = size.ws_col;
    _shownHeight = size.ws_row;
}

void TerminalFrontEnd::Redraw(const TextCanvas& canvas, bool clear) {
    std::string out = clear ? "\x1b[2J" : "";
    out += canvas.ToAnsi();
    WriteAll(_options.outputFd, out);
}

void TerminalFrontEnd::Log(base::Level level, std::string_view line) {
    std::string text = fmt::format("[{}] {}", base::LevelName(level), line);
    std::lock_guard lock(_logMutex);
    _lastLog = text;
    if (_stderrIsScreen && state.active)
        _heldLog.push_back(std::move(text));
    else
        WriteAll(STDERR_FILENO, text + "\n");
}

void TerminalFrontEnd::ReplayLog() {
    // Terminate may come while a log line is being kept; then those lines are lost rather than waited for.
    std::unique_lock lock(_logMutex, std::try_to_lock);
    if (!lock)
        return;
    for (const std::string& line : std::exchange(_heldLog, {}))
        WriteAll(STDERR_FILENO, line + "\n");
}

} // namespace engine::frontend
