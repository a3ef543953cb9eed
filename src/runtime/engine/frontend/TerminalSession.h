#pragma once

#include "runtime/engine/frontend/StopSignals.h"

#include <string_view>

namespace zorvik::engine::frontend {

// The controlling terminal taken over by a full-screen program: raw input without echo (Ctrl-C still a
// signal, Ctrl-Z off), the alternate screen, no cursor, no line wrap.
//
// The terminal is given back on every way out: destruction, exit(), an uncaught exception (before its message
// is printed), the stop signals SIGINT/SIGTERM/SIGHUP/SIGQUIT (which then only ask the program to stop, see
// StopSignals) and crash signals. A crash handler first passes the signal to the handler that was there
// before (a hosted JVM raises SIGSEGV on purpose and resumes); only when there was none is the terminal
// restored and the default action run. One session at a time.
class TerminalSession {
public:
    // Throws std::runtime_error when the descriptors are not terminals.
    TerminalSession(int inputFd, int outputFd);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Whether both descriptors are terminals.
    [[nodiscard]] static bool Available(int inputFd = 0, int outputFd = 1);
    // Whether the screen is still taken (a stop signal or a crash may have given it back early).
    [[nodiscard]] static bool Active();
    // Gives the terminal back now; async-signal-safe and safe to call again.
    static void Restore();
    // Runs before the terminate handler prints, once the terminal is back (for the kept log lines).
    static void SetOnTerminate(void (*hook)());

    // The bytes typed since the last read, without waiting.
    [[nodiscard]] std::string ReadAvailable() const;
    // Writes all of `bytes` to `fd`, going on after a signal; gives up on a descriptor that takes nothing.
    // Async-signal-safe, so the handlers use it too.
    static void WriteAll(int fd, std::string_view bytes);
    // Writes all of `bytes` to the output, unless the screen was given back.
    void Write(std::string_view bytes) const;

private:
    int _inputFd;
    int _outputFd;
    StopSignals _stopSignals;
};

} // namespace zorvik::engine::frontend
