#include "LauncherFrontEnd.h"

#include "LauncherWindow.h"
#include "LineFrontEnd.h"
#include "patch/window/PatchWindowAnswers.h"
#include "runtime/base/Log.h"
#include "runtime/engine/frontend/HeadlessFrontEnd.h"
#include "runtime/engine/frontend/StopSignals.h"
#include "runtime/engine/frontend/TerminalFrontEnd.h"

#include <cstdlib>
#include <fmt/format.h>

namespace zorvik {

using engine::frontend::HeadlessFrontEnd;
using engine::frontend::TerminalFrontEnd;

LauncherFrontEnd::LauncherFrontEnd(const LauncherOptions& options, Signals signals) : _signals(signals) {
    if (options.headless) {
        bool yes = options.yes;
        _frontEnd = std::make_unique<HeadlessFrontEnd>([yes](const engine::frontend::UiDialogView& box) {
            return AnswerPatchWindowBox(box, yes, ExitNeedsUser, ExitForcedUpdate);
        });
        _sink = base::Log::AddSink(&base::Log::WriteToStderr);
        TakeStopSignals();
        return;
    }
    if (options.window || (!options.terminal && LauncherDisplayNamed())) {
        auto window = OpenLauncherWindow();
        if (window) {
            _frontEnd = std::move(window.Value());
            _sink = base::Log::AddSink(&base::Log::WriteToStderr);
            return;
        }
        if (options.window) {
            _error = window.Error();
            return;
        }
        fmt::print(stderr, "zorvik-launcher: {}; the patch window is shown on the terminal\n",
                   window.Error());
    }
    OpenTerminal();
}

void LauncherFrontEnd::OpenTerminal() {
    if (!TerminalFrontEnd::Available()) {
        _error = "the full-screen front end needs a terminal on standard input and output; use --headless";
        return;
    }
    if (!LineFrontEnd::TakesEscapes(std::getenv("TERM"))) {
        _frontEnd = std::make_unique<LineFrontEnd>();
        _sink = base::Log::AddSink(&base::Log::WriteToStderr);
        TakeStopSignals();
        return;
    }
    if (_signals == Signals::OwnedByHost) {
        _error = "the full-screen front end needs the process's signals, which belong to the Java VM that "
                 "hosts the launcher; use --headless";
        return;
    }
    auto terminal = std::make_unique<TerminalFrontEnd>(
        TerminalFrontEnd::Options{fmt::format("zorvik-launcher {}", ZORVIK_APP_VERSION)});
    TerminalFrontEnd* screen = terminal.get();
    _sink =
        base::Log::AddSink([screen](base::Level level, std::string_view line) { screen->Log(level, line); });
    _frontEnd = std::move(terminal);
}

// Headless and on plain lines a stop signal takes the normal quit path; the full-screen front end has its
// own.
void LauncherFrontEnd::TakeStopSignals() {
    if (_signals == Signals::OwnedByProgram)
        _stopSignals = std::make_unique<engine::frontend::StopSignals>();
}

// The body runs before the members are destroyed, so the sink that points at the terminal goes
// while that terminal still exists. Zero means no sink was added.
LauncherFrontEnd::~LauncherFrontEnd() {
    if (_sink)
        base::Log::RemoveSink(_sink);
}

} // namespace zorvik
