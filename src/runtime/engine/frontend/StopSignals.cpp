/*
 * Catches four stop signals while an object lives: the handler stores the signal's number for
 * Requested() to poll, and the destructor puts the saved handlers back. The state is global
 * because a signal handler receives no object.
 */
#include "runtime/engine/frontend/StopSignals.h"

#include <array>
#include <signal.h>
#include <stdexcept>

namespace zorvik::engine::frontend {

namespace {

constexpr std::array Signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// This type is one that a handler may write while normal code reads it.
volatile sig_atomic_t requested = 0;
void (*onFirstSignal)() = nullptr;
bool installed = false;
struct sigaction previous[NSIG];

void OnStopSignal(int signal) {
    if (requested) {
        // Asked twice and still running: leave now, as the signal would have done.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        // The signal is blocked while its own handler runs, so the raised one stays pending and
        // takes effect when this returns.
        raise(signal);
        return;
    }
    requested = signal;
    if (onFirstSignal)
        onFirstSignal();
}

} // namespace

StopSignals::StopSignals(void (*onFirst)()) {
    if (installed)
        throw std::logic_error("only one stop-signal catcher may live at a time");
    installed = true;
    // The state is set before any handler goes in, since a signal may arrive right after the first
    // sigaction.
    requested = 0;
    onFirstSignal = onFirst;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : Signals) {
        sigaction(signal, &action, &previous[signal]);
        // A signal the program was started to ignore (nohup's SIGHUP) stays ignored.
        if (!(previous[signal].sa_flags & SA_SIGINFO) && previous[signal].sa_handler == SIG_IGN)
            sigaction(signal, &previous[signal], nullptr);
    }
}

StopSignals::~StopSignals() {
    for (int signal : Signals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // Signals left ignored, or taken over by other code, keep their present handling.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == OnStopSignal)
            sigaction(signal, &previous[signal], nullptr);
    }
    onFirstSignal = nullptr;
    requested = 0;
    installed = false;
}

int StopSignals::Requested() {
    return requested;
}

} // namespace zorvik::engine::frontend
