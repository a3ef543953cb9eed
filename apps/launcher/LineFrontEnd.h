#pragma once

#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/frontend/HeadlessFrontEnd.h"

#include <string>
#include <vector>

namespace zorvik {

// The front end for a terminal that takes no escape sequences (TERM=dumb, or a terminal type nobody
// describes): the headless front end's lines, with each box answered from the keyboard instead of by the
// command line. A line "y" (or an empty one) presses the top box's confirm button, "n" (or Esc) its cancel
// button; with no box asked, a line "q" (or Esc) is the Escape key; anything else is ignored.
class LineFrontEnd : public engine::FrontEnd {
public:
    explicit LineFrontEnd(int inputFd = 0);

    void PollInput(engine::Engine& engine) override;
    void Present(engine::Engine& engine) override { _lines.Present(engine); }

    // Whether `term` (the TERM variable, null when unset) names a terminal that takes escape sequences:
    // not "dumb", and described by an entry of the terminal database.
    [[nodiscard]] static bool TakesEscapes(const char* term);

private:
    engine::frontend::HeadlessFrontEnd::Answer Prompt(const engine::frontend::UiDialogView& box);
    void ReadKeys();
    // Whether the line was taken: false while the box it answers is not on top.
    bool Answer(engine::Engine& engine, const std::string& line);

    engine::frontend::HeadlessFrontEnd _lines;
    int _inputFd;
    std::string _typed;
    std::vector<std::string> _answers;
    // The box asked for and not answered yet, as printed.
    std::string _askedBox;
};

} // namespace zorvik
