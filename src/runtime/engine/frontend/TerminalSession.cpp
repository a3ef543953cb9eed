/*
 * Switches a terminal to raw input and the alternate screen, and undoes both however the program
 * ends. The constructor saves the old mode in a file-wide state, because signal handlers, the
 * terminate handler and the exit hook have no object to ask. All of them meet in Restore(), where
 * the active flag makes the first call do the work and later calls return at once. Reading and
 * writing go through the descriptors held by the object, and Write() falls silent once the flag is
 * cleared.
 */
#include "runtime/engine/frontend/TerminalSession.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <signal.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace zorvik::engine::frontend {

namespace {

// What the signal handlers need, kept where they can reach it without locks.
struct TerminalState {
    int inputFd = -1;
    int outputFd = -1;
    termios saved{};
    volatile sig_atomic_t active = 0;
};

TerminalState state;
// Kept apart from state.active: Restore() may give the screen back early while the session object
// still lives, and a second session must still be refused then.
bool sessionLives = false;
std::terminate_handler previousTerminate = nullptr;
void (*onTerminate)() = nullptr;

constexpr std::array CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Indexed by signal number, so the handler finds its predecessor without a search.
struct sigaction previousCrash[NSIG];

// Alternate screen on, cursor hidden, line wrap off, screen cleared. LeaveScreen resets the style
// and undoes the modes, leaving the alternate screen last.
constexpr char EnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
constexpr char LeaveScreen[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// An uncaught exception: give the screen back first, so that what the terminate handler prints is seen.
void OnTerminate() {
    TerminalSession::Restore();
    if (onTerminate)
        onTerminate();
    if (previousTerminate)
        previousTerminate();
    // Reached when there was no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

// An earlier handler gets the signal first, and if it returns the program carries on with the
// screen still taken. SIG_DFL and SIG_IGN both count as no handler. Then the screen is restored
// and the default action put in place before returning. A signal raised here stays blocked until
// this handler returns, and then meets that default action.
void OnCrashSignal(int signal, siginfo_t* info, void* context) {
    const struct sigaction& before = previousCrash[signal];
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) {
            before.sa_sigaction(signal, info, context);
            return;
        }
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    TerminalSession::Restore();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A fault repeats when the handler returns; a signal that was sent must be sent again.
    if (info->si_code <= 0)
        raise(signal);
}

void InstallAlternateStack() {
    // Lets the crash handler run when the stack itself overflowed.
    static std::array<char, 64 * 1024> stack;
    stack_t current{};
    // An alternate stack that is already set up stays in use; replacing it could break the
    // handlers of whoever installed it. The setting belongs to the calling thread.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    sigaltstack(&alternate, nullptr);
}

void InstallCrashHandlers() {
    InstallAlternateStack();
    struct sigaction crash {};
    crash.sa_sigaction = OnCrashSignal;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (int signal : CrashSignals)
        sigaction(signal, &crash, &previousCrash[signal]);
}

void UninstallCrashHandlers() {
    for (int signal : CrashSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // Someone who installed a handler after us keeps it.
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnCrashSignal)
            sigaction(signal, &previousCrash[signal], nullptr);
    }
}

} // namespace

bool TerminalSession::Available(int inputFd, int outputFd) {
    return isatty(inputFd) && isatty(outputFd);
}

// The checks and tcgetattr come before any change, so a throw leaves the terminal as it was.
TerminalSession::TerminalSession(int inputFd, int outputFd)
    : _inputFd(inputFd), _outputFd(outputFd), _stopSignals(&TerminalSession::Restore) {
    if (!Available(inputFd, outputFd))
        throw std::runtime_error("the terminal front end needs a terminal on standard input and output");
    if (sessionLives)
        throw std::logic_error("only one terminal session may run at a time");
    termios raw{};
    if (tcgetattr(inputFd, &raw) != 0)
        throw std::runtime_error("cannot read the terminal's mode");
    sessionLives = true;
    state.inputFd = inputFd;
    state.outputFd = outputFd;
    // Copied before the flags below are changed, since this is the mode Restore() puts back.
    state.saved = raw;
    // Without ICRNL, Enter arrives as a carriage return; without IXON, Ctrl-S and Ctrl-Q arrive as
    // plain bytes.
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
    // Ctrl-C stays a signal; Ctrl-Z would stop us with the terminal still raw, so it does nothing.
    raw.c_lflag |= ISIG;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    // With both at zero, read() returns at once even when nothing was typed, which ReadAvailable()
    // relies on to end its loop.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(inputFd, TCSANOW, &raw);
    // Set once the state is filled in and before the first screen byte, so an interruption during
    // the write below still restores the terminal.
    state.active = 1;
    WriteAll(outputFd, EnterScreen);

    InstallCrashHandlers();
    // An exit hook cannot be taken back, so it is registered once per process, however many
    // sessions follow one another.
    static bool atExitRegistered = false;
    if (!std::exchange(atExitRegistered, true))
        std::atexit(&TerminalSession::Restore);
    previousTerminate = std::set_terminate(OnTerminate);
}

TerminalSession::~TerminalSession() {
    // The terminate handler goes first, but the crash handlers stay until the screen is back, so a
    // crash in between still finds them.
    std::set_terminate(previousTerminate);
    onTerminate = nullptr;
    Restore();
    UninstallCrashHandlers();
    sessionLives = false;
}

bool TerminalSession::Active() {
    return state.active;
}

void TerminalSession::Restore() {
    // Async-signal-safe: write and tcsetattr only.
    if (!state.active)
        return;
    // Cleared before the write, so a signal handler that interrupts this function and calls it
    // again returns at once.
    state.active = 0;
    ssize_t ignored = write(state.outputFd, LeaveScreen, sizeof LeaveScreen - 1);
    (void)ignored;
    tcsetattr(state.inputFd, TCSANOW, &state.saved);
}

void TerminalSession::SetOnTerminate(void (*hook)()) {
    onTerminate = hook;
}

std::string TerminalSession::ReadAvailable() const {
    std::string bytes;
    char buffer[256];
    for (ssize_t count; (count = read(_inputFd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, std::size_t(count));
    return bytes;
}

void TerminalSession::WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        // A write may take part of the bytes: if 4 of 10 went out, the loop goes on with the other
        // 6.
        bytes.remove_prefix(std::size_t(written));
    }
}

void TerminalSession::Write(std::string_view bytes) const {
    if (state.active)
        WriteAll(_outputFd, bytes);
}

} // namespace zorvik::engine::frontend
