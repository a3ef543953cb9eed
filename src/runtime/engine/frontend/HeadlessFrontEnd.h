#pragma once

#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/frontend/UiSnapshot.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine::frontend {

// Draws nothing: prints each new text of a line (each new tip; not a live text, such as a speed, which runs
// on by itself) and the content of each dialog when it is shown, one line each, and answers every shown
// dialog through the answer function the program gives it. While a StopSignals lives, a stop signal makes it
// quit the engine with 128 + the signal.
class HeadlessFrontEnd : public FrontEnd {
public:
    struct Answer {
        enum class Kind { Confirm, Cancel, Exit, Wait };
        Kind kind = Kind::Wait;
        // For Exit: the program's exit status.
        int exitCode = 0;
    };
    using AnswerFunction = std::function<Answer(const UiDialogView&)>;
    using LineWriter = std::function<void(std::string_view)>;

    // `writeLine` gets every printed line without its line break; by default it goes to stdout, flushed.
    explicit HeadlessFrontEnd(AnswerFunction answer, LineWriter writeLine = {});

    // Clicks the buttons that the previous frames' answers chose, as a person's click would arrive: each as
    // soon as every canvas group above it lets input through.
    void PollInput(Engine& engine) override;
    void Present(Engine& engine) override;

    // A dialog's content on one line: its line breaks become spaces.
    [[nodiscard]] static std::string OneLine(std::string_view text);

private:
    AnswerFunction _answer;
    LineWriter _writeLine;
    std::map<const void*, std::string> _printedLines;
    std::vector<UiDialogView> _shownDialogs;
    std::vector<ObjectRef<Button>> _pendingClicks;
};

} // namespace zorvik::engine::frontend
