#include "runtime/engine/frontend/TerminalScreen.h"

#include "runtime/engine/frontend/DisplayWidth.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace zorvik::engine::frontend {

namespace {

using Style = TextCanvas::Style;

constexpr int MinDialogWidth = 34;

// Frame, a blank row, the content, a blank row, the buttons, frame.
int DialogHeight(const std::vector<std::string>& lines) {
    return int(lines.size()) + 5;
}

void PutCentred(TextCanvas& canvas, int y, const std::string& text, Style style = Style::Normal) {
    std::string clipped = ClipToWidth(text, canvas.Width());
    canvas.Put((canvas.Width() - DisplayWidth(clipped)) / 2, y, clipped, style);
}

std::string Bar(float fill, int width) {
    int inner = std::max(width - 7, 4);
    float amount = std::isnan(fill) ? 0.0f : std::clamp(fill, 0.0f, 1.0f);
    int filled = int(std::lround(amount * float(inner)));
    std::string bar = "[";
    for (int i = 0; i < inner; ++i)
        bar += i < filled ? "█" : "░";
    return bar + fmt::format("] {:3d}%", int(std::lround(amount * 100)));
}

std::string ButtonLabel(const UiButtonView& button) {
    return fmt::format("[ {} ]", button.label.empty() ? button.role : button.label);
}

void DrawDialog(TextCanvas& canvas, const UiDialogView& dialog, int x, int y, int width,
                const std::vector<std::string>& lines, bool top) {
    Style frame = top ? Style::Bold : Style::Dim;
    Style body = top ? Style::Normal : Style::Dim;
    int height = DialogHeight(lines);
    canvas.Fill(x, y, width, height, body);
    std::string rule;
    for (int i = 0; i < width - 2; ++i)
        rule += "─";
    canvas.Put(x, y, "┌" + rule + "┐", frame);
    canvas.Put(x, y + height - 1, "└" + rule + "┘", frame);
    for (int row = 1; row < height - 1; ++row) {
        canvas.Put(x, y + row, "│", frame);
        canvas.Put(x + width - 1, y + row, "│", frame);
    }
    int inner = width - 4;
    for (std::size_t i = 0; i < lines.size(); ++i)
        canvas.Put(x + 2 + (inner - DisplayWidth(lines[i])) / 2, y + 2 + int(i), lines[i], body);
    // Buttons share the row evenly, left to right as they are placed; a lone button sits in the middle.
    int count = int(dialog.buttons.size());
    for (int i = 0; i < count; ++i) {
        std::string label = ButtonLabel(dialog.buttons[std::size_t(i)]);
        int centre = x + 2 + inner * (i + 1) / (count + 1);
        canvas.Put(centre - DisplayWidth(label) / 2, y + height - 2, label,
                   top ? Style::Inverse : Style::Dim);
    }
}

void DrawDialogs(TextCanvas& canvas, const UiSnapshot& ui, int areaTop, int areaBottom) {
    int count = int(ui.dialogs.size());
    for (int i = 0; i < count; ++i) {
        const UiDialogView& dialog = ui.dialogs[std::size_t(i)];
        int maxWidth = std::max(canvas.Width() - 4, 8);
        int wanted = DisplayWidth(dialog.content);
        for (const std::string& line : WrapToWidth(dialog.content, maxWidth - 4))
            wanted = std::max(wanted, DisplayWidth(line));
        int buttons = 0;
        for (const UiButtonView& button : dialog.buttons)
            buttons += DisplayWidth(ButtonLabel(button)) + 4;
        int width = std::clamp(std::max(wanted, buttons) + 6, std::min(MinDialogWidth, maxWidth), maxWidth);
        std::vector<std::string> lines = WrapToWidth(dialog.content, width - 4);
        int height = DialogHeight(lines);
        // Each older box peeks out two columns left of and one row above the box in front of it.
        int behind = count - 1 - i;
        int x = (canvas.Width() - width) / 2 - 2 * behind;
        int y = areaTop + std::max((areaBottom - areaTop - height) / 2, 0) - behind;
        DrawDialog(canvas, dialog, x, std::max(y, areaTop), width, lines, i == count - 1);
    }
}

std::string KeyRow(const UiSnapshot& ui) {
    const UiDialogView* top = ui.Top();
    if (!top)
        return "Ctrl-C: quit";
    std::string row;
    auto add = [&](const char* keys, const std::string& role) {
        if (const UiButtonView* button = top->ButtonWithRole(role)) {
            if (!row.empty())
                row += "    ";
            row += fmt::format("{}: {}", keys, button->label.empty() ? role : button->label);
        }
    };
    add(TerminalScreen::ConfirmKeys, "confirm");
    add(TerminalScreen::CancelKeys, "cancel");
    return row.empty() ? "Ctrl-C: quit" : row;
}

} // namespace

TextCanvas TerminalScreen::Compose(const UiSnapshot& ui, const Chrome& chrome, int width, int height) {
    TextCanvas canvas(width, height);
    if (width <= 0 || height <= 0)
        return canvas;
    canvas.Fill(0, 0, width, 1, Style::Inverse);
    canvas.Put(1, 0, ClipToWidth(chrome.title, width - 2), Style::Inverse);

    int lineCount = int(ui.lines.size());
    int firstLine = std::max(height - 3 - lineCount, 1);
    for (int i = 0; i < lineCount && firstLine + i < height - 2; ++i) {
        const UiLineView& line = ui.lines[std::size_t(i)];
        if (line.kind == UiLineView::Kind::Bar)
            PutCentred(canvas, firstLine + i, Bar(line.fill, std::min(width - 4, 64)));
        else
            PutCentred(canvas, firstLine + i, line.text.substr(0, line.text.find('\n')), Style::Bold);
    }
    DrawDialogs(canvas, ui, 2, firstLine - 1);
    if (height > 2)
        canvas.Put(1, height - 2, ClipToWidth(chrome.status, width - 2), Style::Dim);
    if (height > 1)
        PutCentred(canvas, height - 1, KeyRow(ui), Style::Inverse);
    return canvas;
}

} // namespace zorvik::engine::frontend
