/*
 * Switches the terminal to raw full-screen mode and hands it back exactly once, whichever way out
 * comes first. The state sits at file level because signal handlers and the exit hook get no
 * object to work on. The constructor saves the old mode before changing it and installs the
 * handlers last; the destructor restores the terminal, then the earlier handlers.
 */
#include "TerminalSession.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

termios savedMode;
std::atomic<bool> active{false};
volatile sig_atomic_t stopSignal = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Indexed by signal number; OnCrash chains through it and the destructor puts it back.
struct sigaction previousActions[NSIG];

// Uses write() and no stdio because Restore may call it inside a signal handler. Continues after a
// partial write and gives up on an error.
void WriteAll(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void OnStop(int signal) {
    stopSignal = signal;
}

// Chains to the handler installed before ours: the JVM's handler resolves its own faults and returns.
void OnCrash(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = previousActions[signal];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    TerminalSession::Restore();
    // The signal is blocked while its handler runs, so the raised one waits until this function
    // returns and then takes the default action.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void Install(int signal, struct sigaction& action) {
    sigaction(signal, &action, &previousActions[signal]);
}

} // namespace

TerminalSession::TerminalSession() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw std::runtime_error("stdin and stdout must be a terminal");
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0)
        throw std::runtime_error("cannot read the terminal's mode");
    termios raw = savedMode;
    // ISIG stays set, so Ctrl-C still raises SIGINT. Without ICRNL, Enter arrives as a carriage
    // return.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    // With both at 0, read() returns at once even when nothing was typed.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        throw std::runtime_error("cannot set the terminal's mode");
    // Set before the screen is switched, so Restore undoes everything from here on.
    active = true;
    WriteAll("\x1b[?1049h\x1b[?25l\x1b[2J");
    std::atexit(&TerminalSession::Restore);

    struct sigaction stop {};
    stop.sa_handler = &OnStop;
    sigemptyset(&stop.sa_mask);
    for (int signal : kStopSignals)
        Install(signal, stop);
    struct sigaction crash {};
    crash.sa_sigaction = &OnCrash;
    // SA_ONSTACK lets the handler run on a thread's alternate stack, which a stack overflow needs.
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (int signal : kCrashSignals)
        Install(signal, crash);
}

TerminalSession::~TerminalSession() {
    Restore();
    for (int signal : kStopSignals)
        sigaction(signal, &previousActions[signal], nullptr);
    for (int signal : kCrashSignals)
        sigaction(signal, &previousActions[signal], nullptr);
}

int TerminalSession::Read(char* buffer, int size) {
    ssize_t count = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
    // End of input and errors count as nothing typed.
    return count > 0 ? static_cast<int>(count) : 0;
}

int TerminalSession::StopRequested() {
    return stopSignal;
}

void TerminalSession::Restore() {
    // The exchange lets one caller through; later calls return without touching the terminal.
    if (!active.exchange(false))
        return;
    WriteAll("\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedMode);
}
