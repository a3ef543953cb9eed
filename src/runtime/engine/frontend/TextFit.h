#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine::frontend {

// How wide a line is, in the unit of the area it is laid out in (terminal columns, pixels).
using MeasureText = std::function<float(std::string_view line)>;

// The ellipsis that stands for the part of a text cut out of its middle.
inline constexpr std::string_view Ellipsis = "…";

// Lines no wider than `width`: the text's own line breaks, then a break at the last space that fits, else
// between two characters (as Chinese text breaks). A single character wider than `width` gets a line of its
// own. Control characters come out as U+FFFD (see Glyphs()).
[[nodiscard]] std::vector<std::string> WrapLines(std::string_view text, float width,
                                                 const MeasureText& measure);

// As many lines as WrapLines gives, but as even as they can be made: the text is wrapped at the narrowest
// width that needs no more lines, so that a last line never holds one lone character when the line above it
// could give some up.
[[nodiscard]] std::vector<std::string> WrapEvenly(std::string_view text, float width,
                                                  const MeasureText& measure);

// The text wrapped evenly into at most `maxLines` lines of `width`; when it needs more, it is shortened in
// its middle, keeping its start and its end (a file name keeps its beginning and its extension) around an
// ellipsis.
struct FittedLines {
    std::vector<std::string> lines;
    bool elided = false;
};
[[nodiscard]] FittedLines FitLines(std::string_view text, float width, int maxLines,
                                   const MeasureText& measure);

} // namespace zorvik::engine::frontend
