#pragma once

#include "LauncherOptions.h"
#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/frontend/StopSignals.h"

#include <memory>
#include <string>

namespace zorvik {

// The front end the command line asks for, with the log routed to suit it: headless (log on stderr), the
// window (log on stderr), the full-screen terminal (log on its status row, then on stderr once the screen is
// given back), or lines on a terminal that takes no escape sequences (log on stderr). Without a choice: the
// window when a display is named and a window opens, else the terminal. Create it before the engine so that
// it outlives it.
//
// The program owns its process's signals: headless and on plain lines a stop signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) takes the normal quit path, and the full-screen terminal gives the terminal back on a crash.
// Hosted in a Java VM the signals are the VM's (on Android, ART dumps its threads on SIGQUIT and relies on
// SIGSEGV): no handler is installed, the Java side ends the engine, and the full-screen terminal, which
// cannot run without its handlers, is refused.
class LauncherFrontEnd {
public:
    enum class Signals { OwnedByProgram, OwnedByHost };

    LauncherFrontEnd(const LauncherOptions& options, Signals signals);
    ~LauncherFrontEnd();
    LauncherFrontEnd(const LauncherFrontEnd&) = delete;
    LauncherFrontEnd& operator=(const LauncherFrontEnd&) = delete;

    // Null when Error() says why there is none.
    [[nodiscard]] engine::FrontEnd* Get() const { return _frontEnd.get(); }
    [[nodiscard]] const std::string& Error() const { return _error; }

private:
    void OpenTerminal();
    void TakeStopSignals();

    std::unique_ptr<engine::frontend::StopSignals> _stopSignals;
    std::unique_ptr<engine::FrontEnd> _frontEnd;
    std::string _error;
    Signals _signals;
    int _sink = 0;
};

} // namespace zorvik
