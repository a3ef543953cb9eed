#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine::frontend {

// A grid of terminal cells that text is drawn into; a wide character takes two cells, and drawing over half
// of one blanks the other half, so overlapping boxes never leave half a character behind.
class TextCanvas {
public:
    enum class Style { Normal, Bold, Dim, Inverse };

    TextCanvas(int width, int height);

    [[nodiscard]] int Width() const { return _width; }
    [[nodiscard]] int Height() const { return _height; }

    // Draws `text` from column x on row y; what falls outside the canvas is cut. Returns the columns drawn.
    int Put(int x, int y, std::string_view text, Style style = Style::Normal);
    void Fill(int x, int y, int width, int height, Style style = Style::Normal);

    // A row's characters, without styles (for tests and for the headless view).
    [[nodiscard]] std::string Row(int y) const;
    // The whole canvas as terminal output: every row positioned absolutely, styles as SGR sequences.
    [[nodiscard]] std::string ToAnsi() const;

    friend bool operator==(const TextCanvas&, const TextCanvas&) = default;

private:
    struct Cell {
        std::string glyph = " ";
        // 0 marks the right half of a wide character.
        int width = 1;
        Style style = Style::Normal;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    Cell& At(int x, int y) { return _cells[std::size_t(y) * std::size_t(_width) + std::size_t(x)]; }
    [[nodiscard]] const Cell& At(int x, int y) const {
        return _cells[std::size_t(y) * std::size_t(_width) + std::size_t(x)];
    }
    void Blank(int x, int y);

    int _width;
    int _height;
    std::vector<Cell> _cells;
};

} // namespace zorvik::engine::frontend
