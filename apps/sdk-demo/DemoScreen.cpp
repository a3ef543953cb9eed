#include "DemoScreen.h"

#include "DemoRequests.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/DisplayWidth.h"
#include "runtime/java/JavaCall.h"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zorvik {

namespace {

// More than most terminals can show: Compose takes only the tail that fits, and a terminal made
// taller reveals older lines.
constexpr std::size_t kKeptLines = 200;

} // namespace

DemoScreen::DemoScreen(engine::ObjectRef<ZorvikGameDemo> demo, java::Object standIn)
    : _demo(std::move(demo)), _standIn(std::move(standIn)) {}

void DemoScreen::PollInput(engine::Engine& engine) {
    if (int signal = engine::frontend::StopSignals::Requested()) {
        // SIGINT is 2, so Ctrl-C ends with status 130.
        engine.Quit(128 + signal);
        return;
    }
    if (!_session)
        return;
    for (engine::frontend::KeyPress press :
         _keys.Feed(_session->ReadAvailable(), engine.Time().unscaledTime)) {
        if (press.character != 0) {
            PressKey(press.character);
            continue;
        }
        // Escape goes through the engine's input like a real key; other special keys are dropped.
        if (press.key != engine::Key::Escape)
            continue;
        // A terminal only reports the key as typed: pressed and let go.
        engine.Input().Press(engine::Key::Escape);
        engine.Input().Release(engine::Key::Escape);
        Append("» Esc: exit");
    }
}

void DemoScreen::PressKey(char key) {
    if (key == 'f') {
        _answerFailure = !_answerFailure;
        java::Call(_standIn, "setAnswerFailure", _answerFailure);
        Append(fmt::format("» the stand-in now answers {}", _answerFailure ? "failure" : "success"));
        return;
    }
    ZorvikGameDemo* demo = _demo.Get();
    // Once the demo object is gone, _demo gives null and request keys do nothing.
    for (const auto& button : DemoRequests())
        if (button.key == key && demo) {
            Append(fmt::format("» {}", button.label));
            button.press(*demo);
            // Now, before this frame delivers the answers that may already be on their way.
            ShowJavaCalls();
        }
}

void DemoScreen::ShowJavaCalls() {
    // No value counts as an empty text. For "a\nb" the loop appends "a", moves start to 2, appends
    // "b" up to the end at 3 and stops with start at 4; a final newline adds no empty line.
    auto calls = java::Call<std::optional<std::string>>(_standIn, "takeCalls").value_or("");
    for (std::size_t start = 0; start < calls.size();) {
        std::size_t end = std::min(calls.find('\n', start), calls.size());
        Append(fmt::format("  java: {}", calls.substr(start, end - start)));
        start = end + 1;
    }
}

void DemoScreen::Log(base::Level level, std::string_view line) {
    Append(level == base::Level::Info ? std::string(line)
                                      : fmt::format("[{}] {}", base::LevelName(level), line));
}

void DemoScreen::Append(std::string line) {
    std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
    if (_lines.size() > kKeptLines)
        _lines.pop_front();
    _dirty = true;
}

void DemoScreen::Present(engine::Engine&) {
    // Must come before the lock: it ends in Append, which takes the same non-recursive mutex.
    ShowJavaCalls();
    winsize size{};
    // Falls back to 80 by 24 when stdout gives no size.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        size.ws_col = 80, size.ws_row = 24;
    std::lock_guard lock(_mutex);
    if (!_dirty && size.ws_col == _width && size.ws_row == _height)
        return;
    _dirty = false;
    _width = size.ws_col;
    _height = size.ws_row;
    if (_session)
        _session->Write(Compose(_width, _height));
}

// Reads _lines, so the caller holds _mutex.
std::string DemoScreen::Compose(int width, int height) {
    std::vector<std::string> rows;
    rows.push_back(fmt::format("ZorvikGameDemo · desktop SDK stand-in answers {}",
                               _answerFailure ? "FAILURE" : "success"));
    rows.push_back(std::string(static_cast<std::size_t>(width), '-'));
    std::string row;
    for (const auto& button : DemoRequests()) {
        std::string cell = fmt::format("[{}] {}", button.key, button.label);
        // The 2 is the gap after each cell. At width 80 the first six cells fill 72 columns and
        // openUserCenter needs 20, so it opens the next row.
        int cellWidth = engine::frontend::DisplayWidth(cell) + 2;
        if (!row.empty() && engine::frontend::DisplayWidth(row) + cellWidth > width) {
            rows.push_back(row);
            row.clear();
        }
        row += cell + "  ";
    }
    rows.push_back(row);
    rows.push_back("[Esc] exit request   [f] answers success/failure   [Ctrl-C] quit at once");
    rows.push_back(std::string(static_cast<std::size_t>(width), '-'));
    // At 80 by 24 the heading and keys take 8 rows, which leaves 16 for the log; with 20 lines
    // kept, the first shown is index 4. In a terminal too low for the log this is 0 and no line is
    // added.
    int logRows = std::max(0, height - static_cast<int>(rows.size()));
    std::size_t first = _lines.size() > static_cast<std::size_t>(logRows) ? _lines.size() - logRows : 0;
    for (std::size_t i = first; i < _lines.size(); ++i)
        rows.push_back(_lines[i]);

    std::string frame = "\x1b[H";
    // Terminal rows count from 1. Each row is cleared and clipped on its own, so old text vanishes
    // and a long line cannot wrap into the next row.
    for (int y = 0; y < height; ++y) {
        frame += fmt::format("\x1b[{};1H\x1b[2K", y + 1);
        if (y < static_cast<int>(rows.size()))
            frame += engine::frontend::ClipToWidth(rows[static_cast<std::size_t>(y)], width);
    }
    return frame;
}

} // namespace zorvik
