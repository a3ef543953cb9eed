/*
 * Runs the UI without a screen. Present prints texts and dialogs that are new and asks the answer
 * function about each new dialog; the button it picks waits in _pendingClicks until a later
 * PollInput can click it. Texts are remembered by line id and dialogs by the previous snapshot, so
 * an unchanged UI prints nothing.
 */
#include "runtime/engine/frontend/HeadlessFrontEnd.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/DisplayWidth.h"
#include "runtime/engine/frontend/StopSignals.h"
#include "runtime/engine/ui/CanvasGroup.h"

#include <algorithm>
#include <cstdio>

namespace zorvik::engine::frontend {

namespace {

void WriteToStdout(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

HeadlessFrontEnd::HeadlessFrontEnd(AnswerFunction answer, LineWriter writeLine)
    : _answer(std::move(answer)), _writeLine(writeLine ? std::move(writeLine) : LineWriter(WriteToStdout)) {}

std::string HeadlessFrontEnd::OneLine(std::string_view text) {
    std::string line;
    for (std::size_t pos = 0; pos <= text.size();) {
        // The last piece ends at size(), which puts `pos` past it and ends the loop. "a\nb" gives
        // "a b"; line breaks at the very start add no space, as `line` is still empty.
        std::size_t newline = std::min(text.find('\n', pos), text.size());
        if (!line.empty())
            line += ' ';
        // Glyphs() replaces control characters, so a downloaded name cannot drive the reader's terminal.
        for (const Glyph& glyph : Glyphs(text.substr(pos, newline - pos)))
            line += glyph.bytes;
        pos = newline + 1;
    }
    return line;
}

void HeadlessFrontEnd::PollInput(Engine& engine) {
    if (int signal = StopSignals::Requested()) {
        engine.Quit(128 + signal);
        return;
    }
    std::vector<ObjectRef<Button>> waiting;
    for (auto& ref : std::exchange(_pendingClicks, {})) {
        Button* button = ref.Get();
        // A button destroyed or hidden since it was chosen loses its click, while one whose groups
        // still block input is kept for the next poll.
        if (!button || !button->Owner().ActiveInHierarchy())
            continue;
        // A person clicks once the button takes clicks (a box that fades in takes them part-way).
        if (GroupsAllowInput(button->Owner()))
            button->Click();
        else
            waiting.push_back(ref);
    }
    _pendingClicks.insert(_pendingClicks.end(), waiting.begin(), waiting.end());
}

void HeadlessFrontEnd::Present(Engine& engine) {
    UiSnapshot ui = UiSnapshot::Take(engine);
    for (const UiLineView& line : ui.lines) {
        if (line.kind != UiLineView::Kind::Text || line.live || line.text.empty())
            continue;
        // A line seen for the first time gets an empty entry, which differs from its non-empty
        // text and so prints.
        std::string& printed = _printedLines[line.id];
        if (printed != line.text) {
            printed = line.text;
            _writeLine(OneLine(line.text));
        }
    }
    for (const UiDialogView& dialog : ui.dialogs) {
        // Whole views are compared, so a dialog that changed, or closed and came back, is printed
        // and answered again.
        bool seen = std::find(_shownDialogs.begin(), _shownDialogs.end(), dialog) != _shownDialogs.end();
        if (seen)
            continue;
        _writeLine(OneLine(dialog.content));
        // Without an answer function the default kind, Wait, applies and no button is chosen.
        Answer answer = _answer ? _answer(dialog) : Answer{};
        const UiButtonView* button = nullptr;
        if (answer.kind == Answer::Kind::Confirm)
            button = dialog.ButtonWithRole("confirm");
        else if (answer.kind == Answer::Kind::Cancel)
            button = dialog.ButtonWithRole("cancel");
        if (button)
            _pendingClicks.push_back(button->button);
        if (answer.kind == Answer::Kind::Exit) {
            engine.Quit(answer.exitCode);
            break;
        }
    }
    // Replaces the old list rather than adding to it, so dialogs that have gone are forgotten.
    _shownDialogs = std::move(ui.dialogs);
}

} // namespace zorvik::engine::frontend
