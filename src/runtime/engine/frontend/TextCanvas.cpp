/*
 * Keeps a grid of styled cells and turns it into terminal output. Put() and Fill() clip to the
 * grid and clear each cell through Blank() first, which keeps the rule that a cell of width 2 is
 * followed by one of width 0. Row() and ToAnsi() depend on that rule to emit a wide character
 * once.
 */
#include "runtime/engine/frontend/TextCanvas.h"

#include "runtime/engine/frontend/DisplayWidth.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorvik::engine::frontend {

TextCanvas::TextCanvas(int width, int height)
    : _width(std::max(width, 0)), _height(std::max(height, 0)),
      _cells(std::size_t(_width) * std::size_t(_height)) {}

// Clears the other half of a wide character too, and keeps the styles, so a background survives. x
// and y must lie inside the grid.
void TextCanvas::Blank(int x, int y) {
    Cell& cell = At(x, y);
    if (cell.width == 0 && x > 0)
        At(x - 1, y) = {" ", 1, At(x - 1, y).style};
    else if (cell.width == 2 && x + 1 < _width)
        At(x + 1, y) = {" ", 1, At(x + 1, y).style};
    cell = {" ", 1, cell.style};
}

int TextCanvas::Put(int x, int y, std::string_view text, Style style) {
    if (y < 0 || y >= _height)
        return 0;
    int column = x;
    for (Glyph& glyph : Glyphs(text)) {
        // A wide character with one column left is dropped whole, not split.
        if (column + glyph.width > _width)
            break;
        // Glyphs that start left of the canvas are skipped but still advance the column, so the
        // rest lands where it would have been.
        if (column >= 0) {
            for (int i = 0; i < glyph.width; ++i)
                Blank(column + i, y);
            At(column, y) = {std::move(glyph.bytes), glyph.width, style};
            if (glyph.width == 2)
                At(column + 1, y) = {"", 0, style};
        }
        column += glyph.width;
    }
    return column - x;
}

void TextCanvas::Fill(int x, int y, int width, int height, Style style) {
    for (int row = std::max(y, 0); row < std::min(y + height, _height); ++row)
        for (int column = std::max(x, 0); column < std::min(x + width, _width); ++column) {
            Blank(column, row);
            At(column, row).style = style;
        }
}

std::string TextCanvas::Row(int y) const {
    std::string row;
    for (int x = 0; x < _width; ++x)
        row += At(x, y).glyph;
    return row;
}

std::string TextCanvas::ToAnsi() const {
    // Indexed by Style, so the order must match the enum. Each sequence starts with a reset, so no
    // style carries over into the next.
    static constexpr std::string_view Sgr[] = {"\x1b[0m", "\x1b[0;1m", "\x1b[0;2m", "\x1b[0;7m"};
    std::string out;
    for (int y = 0; y < _height; ++y) {
        out += fmt::format("\x1b[{};1H", y + 1);
        Style current = Style::Normal;
        out += Sgr[0];
        for (int x = 0; x < _width; ++x) {
            const Cell& cell = At(x, y);
            if (cell.width == 0)
                continue;
            if (cell.style != current) {
                current = cell.style;
                out += Sgr[int(current)];
            }
            out += cell.glyph;
        }
    }
    out += Sgr[0];
    return out;
}

} // namespace zorvik::engine::frontend
