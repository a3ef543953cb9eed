#include "runtime/engine/frontend/TerminalScreen.h"

#include "runtime/engine/frontend/DisplayWidth.h"
#include "runtime/engine/frontend/TextFit.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace zorvik::engine::frontend {

namespace {

using Style = TextCanvas::Style;

constexpr int MinDialogWidth = 34;

// Frame, a blank row, the content, a blank row, the buttons, frame; on a short terminal without the blank
// rows.
constexpr int PaddedChrome = 5;
constexpr int CompactChrome = 3;

float Columns(std::string_view text) {
    return float(DisplayWidth(text));
}

void PutCentred(TextCanvas& canvas, int y, const std::string& text, Style style = Style::Normal) {
    // Clipped before centring, so that the start column does not become negative.
    std::string clipped = ClipToWidth(text, canvas.Width());
    canvas.Put((canvas.Width() - DisplayWidth(clipped)) / 2, y, clipped, style);
}

// The bar follows what its image shows (for the patch window, the share of files); it names no percentage,
// which beside the megabytes of the tips would read as a share of bytes.
std::string Bar(float fill, int width) {
    int inner = std::max(width - 2, 4);
    float amount = std::isnan(fill) ? 0.0f : std::clamp(fill, 0.0f, 1.0f);
    int filled = int(std::lround(amount * float(inner)));
    std::string bar = "[";
    for (int i = 0; i < inner; ++i)
        bar += i < filled ? "█" : "░";
    return bar + "]";
}

std::string ButtonLabel(const UiButtonView& button) {
    return fmt::format("[ {} ]", button.label.empty() ? button.role : button.label);
}

struct DialogLayout {
    int x = 0;
    int y = 0;
    int width = 0;
    std::vector<std::string> lines;
    bool padded = true;

    [[nodiscard]] int Height() const { return int(lines.size()) + (padded ? PaddedChrome : CompactChrome); }
};

void DrawDialog(TextCanvas& canvas, const UiDialogView& dialog, const DialogLayout& layout, bool top) {
    Style frame = top ? Style::Bold : Style::Dim;
    Style body = top ? Style::Normal : Style::Dim;
    const int x = layout.x;
    const int y = layout.y;
    const int width = layout.width;
    const int height = layout.Height();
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
    const int firstRow = y + (layout.padded ? 2 : 1);
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        canvas.Put(x + 2 + (inner - DisplayWidth(layout.lines[i])) / 2, firstRow + int(i), layout.lines[i],
                   body);
    // Buttons share the row evenly, left to right as they are placed; a lone button sits in the middle.
    int count = int(dialog.buttons.size());
    for (int i = 0; i < count; ++i) {
        std::string label = ClipToWidth(ButtonLabel(dialog.buttons[std::size_t(i)]), inner / count);
        int centre = x + 2 + inner * (i + 1) / (count + 1);
        canvas.Put(centre - DisplayWidth(label) / 2, y + height - 2, label,
                   top ? Style::Inverse : Style::Dim);
    }
}

// The box laid out in the rows from `top` to `bottom` (exclusive), its content fitted to them: wrapped
// evenly, else without its blank rows, else shortened in the middle.
DialogLayout LayOut(const UiDialogView& dialog, int canvasWidth, int top, int bottom) {
    DialogLayout layout;
    int maxWidth = std::max(canvasWidth - 4, 8);
    int wanted = 0;
    for (const std::string& line : WrapLines(dialog.content, float(maxWidth - 4), Columns))
        wanted = std::max(wanted, DisplayWidth(line));
    int buttons = 0;
    for (const UiButtonView& button : dialog.buttons)
        buttons += DisplayWidth(ButtonLabel(button)) + 4;
    layout.width = std::clamp(std::max(wanted, buttons) + 6, std::min(MinDialogWidth, maxWidth), maxWidth);
    const float inner = float(layout.width - 4);
    const int rows = bottom - top;
    layout.lines = FitLines(dialog.content, inner, rows - PaddedChrome, Columns).lines;
    if (int(layout.lines.size()) + PaddedChrome > rows) {
        layout.padded = false;
        layout.lines = FitLines(dialog.content, inner, rows - CompactChrome, Columns).lines;
    }
    return layout;
}

// The boxes go between the title and the lines when they fit there, else over the lines (which they hide
// anyway), never over the status and key rows.
void DrawDialogs(TextCanvas& canvas, const UiSnapshot& ui, int areaTop, int areaBottom) {
    int count = int(ui.dialogs.size());
    const int lowest = canvas.Height() - 2;
    for (int i = 0; i < count; ++i) {
        const UiDialogView& dialog = ui.dialogs[std::size_t(i)];
        DialogLayout layout = LayOut(dialog, canvas.Width(), areaTop, areaBottom);
        int top = areaTop;
        int bottom = areaBottom;
        if (!layout.padded || layout.Height() > areaBottom - areaTop) {
            top = std::min(areaTop, 1);
            bottom = lowest;
            layout = LayOut(dialog, canvas.Width(), top, bottom);
        }
        // Each older box peeks out two columns left of and one row above the box in front of it.
        int behind = count - 1 - i;
        layout.x = (canvas.Width() - layout.width) / 2 - 2 * behind;
        layout.y = std::max(top + std::max((bottom - top - layout.Height()) / 2, 0) - behind, top);
        DrawDialog(canvas, dialog, layout, i == count - 1);
    }
}

// Names only the roles the top dialog has, for example "Enter/y: OK    Esc/n: Back". Without a
// dialog, or with neither role in it, the quit hint is shown.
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

    // A box dims what is behind it.
    const Style behindBox = ui.dialogs.empty() ? Style::Normal : Style::Dim;
    int lineCount = int(ui.lines.size());
    int firstLine = std::max(height - 3 - lineCount, 1);
    for (int i = 0; i < lineCount && firstLine + i < height - 2; ++i) {
        const UiLineView& line = ui.lines[std::size_t(i)];
        if (line.kind == UiLineView::Kind::Bar)
            PutCentred(canvas, firstLine + i, Bar(line.fill, std::min(width - 4, 64)), behindBox);
        else
            PutCentred(canvas, firstLine + i, line.text.substr(0, line.text.find('\n')),
                       ui.dialogs.empty() ? Style::Bold : Style::Dim);
    }
    DrawDialogs(canvas, ui, 2, firstLine - 1);
    if (height > 2)
        canvas.Put(1, height - 2, ClipToWidth(chrome.status, width - 2), Style::Dim);
    if (height > 1)
        PutCentred(canvas, height - 1, KeyRow(ui), Style::Inverse);
    return canvas;
}

} // namespace zorvik::engine::frontend
