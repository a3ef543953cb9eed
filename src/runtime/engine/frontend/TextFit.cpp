/*
 * Breaks text into lines for whatever unit the caller's measure function uses. WrapLines splits at
 * line breaks and hands each paragraph to WrapParagraph; WrapEvenly repeats that at narrower
 * widths; FitLines repeats WrapEvenly on ever different cuts of the text until the line count
 * fits. Each layer calls the measure function many times, so its cost matters.
 */
#include "runtime/engine/frontend/TextFit.h"

#include "runtime/engine/frontend/DisplayWidth.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorvik::engine::frontend {

namespace {

// The share of what an elided text keeps that comes from its start; the rest comes from its end.
constexpr float ElidedHeadShare = 0.55f;

// Bisection steps of WrapEvenly's search for the narrowest width: a thousandth of the width is closer than
// any character is wide.
constexpr int EvenWidthSteps = 10;

// Adds glyphs until the line would be too wide. At width 5 with one column per letter, "abc def"
// gives "abc" and "def", while "abcdefg" gives "abcde" and "fg". A width of zero or less means no
// limit, and an empty line accepts any glyph, so each line makes progress.
void WrapParagraph(std::string_view paragraph, float width, const MeasureText& measure,
                   std::vector<std::string>& lines) {
    std::string line;
    std::size_t lastSpace = std::string::npos;
    for (const Glyph& glyph : Glyphs(paragraph)) {
        std::string candidate = line + glyph.bytes;
        if (width <= 0 || line.empty() || measure(candidate) <= width) {
            if (glyph.bytes == " ")
                lastSpace = line.size();
            line = std::move(candidate);
            continue;
        }
        // A space that does not fit becomes the break itself and is dropped.
        if (glyph.bytes == " ") {
            lines.push_back(std::exchange(line, {}));
        } else if (lastSpace != std::string::npos) {
            lines.push_back(line.substr(0, lastSpace));
            line = line.substr(lastSpace + 1) + glyph.bytes;
        } else {
            lines.push_back(std::exchange(line, glyph.bytes));
        }
        // The new line holds no space: what was carried over came after the last one.
        lastSpace = std::string::npos;
    }
    lines.push_back(std::move(line));
}

std::string Join(const std::vector<Glyph>& glyphs, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i)
        text += glyphs[i].bytes;
    return text;
}

} // namespace

std::vector<std::string> WrapLines(std::string_view text, float width, const MeasureText& measure) {
    std::vector<std::string> lines;
    // The test is <= so that empty text gives one empty line, and a line break at the end gives a
    // last empty one.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        WrapParagraph(text.substr(start, end - start), width, measure, lines);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> WrapEvenly(std::string_view text, float width, const MeasureText& measure) {
    std::vector<std::string> lines = WrapLines(text, width, measure);
    if (lines.size() < 2 || width <= 0)
        return lines;
    // The search keeps two bounds: wide needs no more lines than the first wrap, narrow is too
    // small. "abcdefghi" at width 8 wraps to 8 + 1 letters; the search settles on 5, giving 5 + 4.
    float narrow = 0;
    float wide = width;
    for (int step = 0; step < EvenWidthSteps; ++step) {
        const float middle = (narrow + wide) / 2;
        if (WrapLines(text, middle, measure).size() <= lines.size())
            wide = middle;
        else
            narrow = middle;
    }
    return WrapLines(text, wide, measure);
}

FittedLines FitLines(std::string_view text, float width, int maxLines, const MeasureText& measure) {
    maxLines = std::max(maxLines, 1);
    FittedLines fitted{WrapEvenly(text, width, measure), false};
    if (int(fitted.lines.size()) <= maxLines)
        return fitted;
    // Cut out of the middle, the text runs on as one paragraph.
    std::string flat(text);
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const std::vector<Glyph> glyphs = Glyphs(flat);
    // Keeps that many glyphs, split around the ellipsis: of 20 kept, 11 come from the start and 9
    // from the end. Counting glyphs, not bytes, keeps characters whole.
    const auto shortened = [&](std::size_t kept) {
        const auto head = static_cast<std::size_t>(std::lround(float(kept) * ElidedHeadShare));
        return Join(glyphs, 0, head) + std::string(Ellipsis) +
               Join(glyphs, glyphs.size() - (kept - head), glyphs.size());
    };
    // Searches for the largest number of kept glyphs that fits. The middle stays below the glyph
    // count, so at least one glyph is cut.
    std::size_t fits = 0;
    std::size_t tooMany = glyphs.size();
    while (tooMany - fits > 1) {
        const std::size_t middle = (fits + tooMany) / 2;
        if (int(WrapEvenly(shortened(middle), width, measure).size()) <= maxLines)
            fits = middle;
        else
            tooMany = middle;
    }
    fitted.lines = WrapEvenly(shortened(fits), width, measure);
    // Even the ellipsis alone can take too many lines when the text was cut to nothing, so the
    // limit is enforced here.
    if (int(fitted.lines.size()) > maxLines)
        fitted.lines.resize(std::size_t(maxLines));
    fitted.elided = true;
    return fitted;
}

} // namespace zorvik::engine::frontend
