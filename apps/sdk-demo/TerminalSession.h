#pragma once

#include <atomic>

// The controlling terminal taken over for a full-screen program: raw input without echo, the alternate
// screen, no cursor. It is given back on every way out: destruction, exit(), SIGINT/SIGTERM/SIGHUP (which
// only ask the program to stop, see StopRequested) and crash signals. A crash handler first passes the signal
// on to the handler that was there before (the hosted JVM raises SIGSEGV on purpose and carries on); only
// when there was none is the terminal restored and the signal's default action taken. One session at a time.
class TerminalSession {
public:
    // Throws std::runtime_error when stdin or stdout is not a terminal.
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // The bytes typed since the last read (never blocks).
    [[nodiscard]] static int Read(char* buffer, int size);
    // The number of the signal that asked the program to stop, or 0.
    [[nodiscard]] static int StopRequested();
    // Gives the terminal back now; safe in a signal handler and to call again.
    static void Restore();
};
