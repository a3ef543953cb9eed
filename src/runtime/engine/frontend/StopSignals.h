#pragma once

namespace zorvik::engine::frontend {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT only ask the program to stop: the front end that polls
// Requested() quits through the engine's normal quit path with 128 + the signal, so everything is torn down
// in order. A second such signal before that ends the process at once with the signal's default action. The
// handlers that were there before come back at destruction (unless someone replaced ours meanwhile). One at a
// time.
class StopSignals {
public:
    // `onFirst` runs inside the first signal's handler (so it must be async-signal-safe); may be null.
    explicit StopSignals(void (*onFirst)() = nullptr);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The number of the signal that asked the program to stop, or 0 (also while none lives).
    [[nodiscard]] static int Requested();
    // The exit status for it: 128 + the signal (SIGINT 130, SIGHUP 129, SIGQUIT 131, SIGTERM 143).
    [[nodiscard]] static int ExitCode() { return 128 + Requested(); }
};

} // namespace zorvik::engine::frontend
