#include "LineFrontEnd.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/Input.h"
#include "runtime/engine/frontend/UiSnapshot.h"
#include "runtime/engine/ui/Button.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace zorvik {

using engine::frontend::HeadlessFrontEnd;
using engine::frontend::UiDialogView;

namespace {

// The flush shows a prompt at once even when stdout is a pipe, which the C library buffers in
// blocks.
void WriteLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The folders of the terminal database, searched as its readers do.
std::vector<std::filesystem::path> TerminalDatabase() {
    std::vector<std::filesystem::path> folders;
    if (const char* own = std::getenv("TERMINFO"))
        folders.emplace_back(own);
    if (const char* home = std::getenv("HOME"))
        folders.push_back(std::filesystem::path(home) / ".terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS"))
        for (std::string_view rest = list; !rest.empty();) {
            // Without another colon the minimum takes the whole rest. "/a::/b" gives "/a" and
            // "/b": the empty entry between them has colon 0 and is skipped.
            std::size_t colon = std::min(rest.find(':'), rest.size());
            if (colon > 0)
                folders.emplace_back(rest.substr(0, colon));
            rest.remove_prefix(std::min(colon + 1, rest.size()));
        }
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
        folders.emplace_back(system);
    return folders;
}

} // namespace

LineFrontEnd::LineFrontEnd(int inputFd)
    : _lines([this](const UiDialogView& box) { return Prompt(box); },
             [this](std::string_view line) {
                 // A line equal to the box still waiting for an answer is held back, so a box that
                 // comes back does not repeat its text.
                 if (line != _askedBox)
                     WriteLine(line);
             }),
      _inputFd(inputFd) {}

HeadlessFrontEnd::Answer LineFrontEnd::Prompt(const UiDialogView& box) {
    // A box that goes and comes back unanswered (as while it fades in) is asked for once.
    std::string text = HeadlessFrontEnd::OneLine(box.content);
    if (text == _askedBox)
        return {};
    _askedBox = text;
    std::string keys;
    if (const auto* confirm = box.ButtonWithRole("confirm"))
        keys += fmt::format("y or Enter: {}", HeadlessFrontEnd::OneLine(confirm->label));
    // With both buttons the line reads like "[y or Enter: OK; n: Quit]"; with a cancel button
    // alone the separator is left out.
    if (const auto* cancel = box.ButtonWithRole("cancel"))
        keys += fmt::format("{}n: {}", keys.empty() ? "" : "; ", HeadlessFrontEnd::OneLine(cancel->label));
    if (!keys.empty())
        WriteLine(fmt::format("[{}]", keys));
    // No answer is given here; the click comes from Answer() once a line has been typed.
    return {};
}

bool LineFrontEnd::TakesEscapes(const char* term) {
    std::string name = term ? term : "";
    // A slash or a leading dot could lead the paths built below out of the database folders, so
    // such a name counts as not described.
    if (name.empty() || name == "dumb" || name.find('/') != std::string::npos || name.starts_with('.'))
        return false;
    // Databases file an entry under its first character or that character's hex code: "xterm" is
    // looked for as x/xterm and 78/xterm.
    std::string letter(1, name.front());
    std::string hex = fmt::format("{:02x}", static_cast<unsigned char>(name.front()));
    // With an error code, a folder that cannot be searched counts as having no entry instead of
    // throwing.
    std::error_code error;
    for (const auto& folder : TerminalDatabase())
        if (std::filesystem::exists(folder / letter / name, error) ||
            std::filesystem::exists(folder / hex / name, error))
            return true;
    return false;
}

void LineFrontEnd::PollInput(engine::Engine& engine) {
    _lines.PollInput(engine);
    ReadKeys();
    // An answer typed while the asked box was away for a frame (as while it fades in) waits for it.
    while (!_answers.empty() && Answer(engine, _answers.front()))
        _answers.erase(_answers.begin());
    if (_askedBox.empty()) {
        // With no box asked, a line "q" or Esc is the Escape key, which the game's screens quit on ("Esc:
        // quit"): a line terminal delivers keys only with Enter.
        for (const std::string& line : _answers)
            if (line == "q" || line == "Q" || line == "\x1b")
                engine.Input().Press(engine::Key::Escape);
        _answers.clear();
    }
}

void LineFrontEnd::ReadKeys() {
    while (_inputFd >= 0) {
        // The zero timeout keeps the frame from waiting for the keyboard.
        pollfd ready{_inputFd, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0)
            return;
        char buffer[256];
        ssize_t got = ::read(_inputFd, buffer, sizeof buffer);
        if (got <= 0) {
            // No more keys will come; the boxes stay for the signals to end the program.
            _inputFd = -1;
            return;
        }
        // Input can arrive in pieces: a "y" without its newline stays in _typed until a later read
        // completes the line.
        _typed.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t newline; (newline = _typed.find('\n')) != std::string::npos;) {
            std::string line = _typed.substr(0, newline);
            _typed.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            _answers.push_back(line);
        }
    }
}

bool LineFrontEnd::Answer(engine::Engine& engine, const std::string& line) {
    // Taken anew for each line, since the previous line's click may have changed which box is on
    // top.
    engine::frontend::UiSnapshot ui = engine::frontend::UiSnapshot::Take(engine);
    const UiDialogView* top = ui.Top();
    if (!top || HeadlessFrontEnd::OneLine(top->content) != _askedBox)
        return false;
    const engine::frontend::UiButtonView* button = nullptr;
    if (line.empty() || line == "y" || line == "Y")
        button = top->ButtonWithRole("confirm");
    else if (line == "n" || line == "N" || line == "\x1b")
        button = top->ButtonWithRole("cancel");
    // Another text, or a key whose button the box lacks, is used up without effect, and the box
    // goes on waiting.
    if (!button)
        return true;
    // A box that fades in takes clicks part-way; the answer waits until it does.
    if (!button->clickable)
        return false;
    if (engine::Button* target = button->button.Get())
        target->Click();
    // Lets a later box with the same text be asked for again.
    _askedBox.clear();
    return true;
}

} // namespace zorvik
