#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine::frontend {

// One character of a UTF-8 text: its bytes and the columns it takes on a terminal.
struct Glyph {
    std::string bytes;
    int width = 1;
};

// Columns of one code point as terminals draw it: 2 for East Asian wide and full-width characters and for
// emoji, 0 for non-spacing marks, zero-width characters and the conjoining jamo that follow a leading
// consonant, 1 otherwise. Control characters are 0 here; Glyphs() replaces them.
[[nodiscard]] int CodepointWidth(char32_t codepoint);

// The text as glyphs. Malformed UTF-8 (each maximal subpart) and control characters (which could drive the
// terminal) come out as U+FFFD; a zero-width character is joined to the glyph before it.
[[nodiscard]] std::vector<Glyph> Glyphs(std::string_view utf8);

// Columns the text takes on a terminal.
[[nodiscard]] int DisplayWidth(std::string_view utf8);

// Lines of at most `width` columns: the text's own line breaks, then breaks at the last space that fits, or
// between any two characters (as Chinese text breaks).
[[nodiscard]] std::vector<std::string> WrapToWidth(std::string_view utf8, int width);

// The text cut to at most `width` columns.
[[nodiscard]] std::string ClipToWidth(std::string_view utf8, int width);

} // namespace zorvik::engine::frontend
