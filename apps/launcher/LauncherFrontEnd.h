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
class LauncherFrontEnd {
public:
    explicit LauncherFrontEnd(const LauncherOptions& options);
    ~LauncherFrontEnd();
    LauncherFrontEnd(const LauncherFrontEnd&) = delete;
    LauncherFrontEnd& operator=(const LauncherFrontEnd&) = delete;

    // Null when Error() says why there is none.
    [[nodiscard]] engine::FrontEnd* Get() const { return _frontEnd.get(); }
    [[nodiscard]] const std::string& Error() const { return _error; }

private:
    void OpenTerminal();

    std::unique_ptr<engine::frontend::StopSignals> _stopSignals;
    std::unique_ptr<engine::FrontEnd> _frontEnd;
    std::string _error;
    int _sink = 0;
};

} // namespace zorvik
