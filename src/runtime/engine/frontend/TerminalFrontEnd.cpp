/*
 * Drives the UI on a terminal. PollInput turns the bytes read into keys and clicks buttons of the
 * top dialog; Present composes a snapshot into a canvas and writes it only when something shown
 * has changed. Log lines that would land on the drawn screen are held and go to stderr after the
 * terminal is restored. `current` lets the terminate callback, which gets no object, reach the
 * live front end.
 */
#include "runtime/engine/frontend/TerminalFrontEnd.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/KeyDecoder.h"
#include "runtime/engine/frontend/TerminalScreen.h"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::engine::frontend {

namespace {

TerminalFrontEnd* current = nullptr;

bool SameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    // Device and inode together identify a file, so two descriptors opened separately on one
    // terminal still match; a failed fstat counts as different.
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

bool TerminalFrontEnd::Available(int inputFd, int outputFd) {
    return TerminalSession::Available(inputFd, outputFd);
}

TerminalFrontEnd::TerminalFrontEnd(Options options)
    : _options(std::move(options)), _session(_options.inputFd, _options.outputFd) {
    _stderrIsScreen = isatty(STDERR_FILENO) && SameFile(STDERR_FILENO, _options.outputFd);
    current = this;
    // An uncaught exception: what the terminate handler prints comes after the log kept so far.
    TerminalSession::SetOnTerminate([] {
        if (current)
            current->ReplayLog();
    });
}

TerminalFrontEnd::~TerminalFrontEnd() {
    current = nullptr;
    TerminalSession::SetOnTerminate(nullptr);
    // The terminal is restored before the replay, or the held lines would be written onto the
    // drawn screen.
    TerminalSession::Restore();
    ReplayLog();
}

void TerminalFrontEnd::PollInput(Engine& engine) {
    if (int signal = StopSignals::Requested()) {
        engine.Quit(128 + signal);
        return;
    }
    // Fed even when nothing was read, as time alone can release a held Esc. Unscaled time keeps
    // that wait running while timeScale is 0.
    std::vector<KeyPress> keys = _keys.Feed(_session.ReadAvailable(), engine.Time().unscaledTime);
    if (keys.empty())
        return;
    UiSnapshot ui = UiSnapshot::Take(engine);
    for (KeyPress press : keys) {
        Key key = press.key;
        engine.Input().Press(key);
        const char* role = key == Key::Confirm                        ? "confirm"
                           : key == Key::Cancel || key == Key::Escape ? "cancel"
                                                                      : nullptr;
        const UiDialogView* top = ui.Top();
        if (!role || !top)
            continue;
        // The snapshot may be older than the button's state, so the reference and the active flag
        // are checked again before the click.
        if (const UiButtonView* view = top->ButtonWithRole(role); view && view->clickable)
            if (Button* button = view->button.Get(); button && button->Owner().ActiveInHierarchy()) {
                button->Click();
                // One key answers one box; what the click changed is seen by the next key's frame.
                break;
            }
    }
}

void TerminalFrontEnd::Present(Engine& engine) {
    if (!TerminalSession::Active())
        return;
    winsize size{};
    // If the size is unknown or reported as zero, 80 by 24 is assumed.
    if (ioctl(_options.outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    UiSnapshot ui = UiSnapshot::Take(engine);
    std::string status;
    {
        std::lock_guard lock(_logMutex);
        status = _lastLog;
    }
    bool resized = size.ws_col != _shownWidth || size.ws_row != _shownHeight;
    // `_shown` is empty until the first draw, so the first frame is not skipped here.
    if (!resized && _shown && *_shown == ui && status == _shownStatus)
        return;
    TextCanvas canvas = TerminalScreen::Compose(ui, {_options.title, status}, size.ws_col, size.ws_row);
    Redraw(canvas, resized);
    _shown = std::move(ui);
    _shownStatus = std::move(status);
    _shownWidth = size.ws_col;
    _shownHeight = size.ws_row;
}

void TerminalFrontEnd::Redraw(const TextCanvas& canvas, bool clear) {
    // The screen is erased only after a size change; otherwise the new canvas is written over the
    // old one.
    std::string out = clear ? "\x1b[2J" : "";
    out += canvas.ToAnsi();
    _session.Write(out);
}

void TerminalFrontEnd::Log(base::Level level, std::string_view line) {
    std::string text = fmt::format("[{}] {}", base::LevelName(level), line);
    std::lock_guard lock(_logMutex);
    // Copied first, because the text may be moved into the held log below. The lock also covers
    // the write, so lines from several threads keep their order.
    _lastLog = text;
    if (_stderrIsScreen && TerminalSession::Active())
        _heldLog.push_back(std::move(text));
    else
        TerminalSession::WriteAll(STDERR_FILENO, text + "\n");
}

void TerminalFrontEnd::ReplayLog() {
    // Terminate may come while a log line is being kept; then those lines are lost rather than waited for.
    std::unique_lock lock(_logMutex, std::try_to_lock);
    if (!lock)
        return;
    // Emptying the list as it is taken means a second replay, such as the destructor's, does not
    // repeat lines.
    for (const std::string& line : std::exchange(_heldLog, {}))
        TerminalSession::WriteAll(STDERR_FILENO, line + "\n");
}

} // namespace zorvik::engine::frontend
