#pragma once

#include "runtime/base/Log.h"
#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/frontend/KeyDecoder.h"
#include "runtime/engine/frontend/TerminalSession.h"
#include "runtime/engine/frontend/TextCanvas.h"
#include "runtime/engine/frontend/UiSnapshot.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::engine::frontend {

// A full-screen front end on the controlling terminal (a TerminalSession: the alternate screen in raw mode,
// given back on every way out), redrawn only when what it shows changed. Enter/y clicks the top dialog's
// confirm button, Esc/n its cancel button; a lone Esc counts once the escape wait (KeyDecoder, ESCDELAY) of
// the engine's unscaled time passed without a further byte. SIGINT/SIGTERM/SIGHUP/SIGQUIT ask the engine to
// quit with 128
// + the signal. One terminal front end at a time.
class TerminalFrontEnd : public FrontEnd {
public:
    struct Options {
        std::string title;
        int inputFd = 0;
        int outputFd = 1;
    };

    // Whether both descriptors are terminals.
    [[nodiscard]] static bool Available(int inputFd = 0, int outputFd = 1);

    // Takes over the terminal; throws std::runtime_error when it is not one.
    explicit TerminalFrontEnd(Options options);
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    void PollInput(Engine& engine) override;
    void Present(Engine& engine) override;

    // A log sink (any thread): the last line shows on the status row; every line goes to stderr once the
    // screen is given back, or at once when stderr is not this terminal.
    void Log(base::Level level, std::string_view line);
    // Writes the lines kept while the screen was taken to stderr (once the screen is given back).
    void ReplayLog();

private:
    void Redraw(const TextCanvas& canvas, bool clear);

    Options _options;
    TerminalSession _session;
    KeyDecoder _keys = KeyDecoder::FromEnvironment();
    bool _stderrIsScreen = false;
    std::optional<UiSnapshot> _shown;
    std::string _shownStatus;
    int _shownWidth = 0;
    int _shownHeight = 0;
    std::mutex _logMutex;
    std::vector<std::string> _heldLog;
    std::string _lastLog;
};

} // namespace zorvik::engine::frontend
