#include "runtime/engine/frontend/DisplayWidth.h"

#include <algorithm>
#include <array>
#include <utility>

namespace engine::frontend {

namespace {

using Range = std::pair<char32_t, char32_t>;

// East Asian Wide and Fullwidth blocks, sorted.
constexpr std::array WideRanges{
    Range{0x1100, 0x115F},   Range{0x231A, 0x231B},   Range{0x2329, 0x232A},   Range{0x23E9, 0x23EC},
    Range{0x23F0, 0x23F0},   Range{0x23F3, 0x23F3},   Range{0x25FD, 0x25FE},   Range{0x2614, 0x2615},
    Range{0x2648, 0x2653},   Range{0x267F, 0x267F},   Range{0x2693, 0x2693},   Range{0x26A1, 0x26A1},
    Range{0x26AA, 0x26AB},   Range{0x26BD, 0x26BE},   Range{0x26C4, 0x26C5},   Range{0x26CE, 0x26CE},
    Range{0x26D4, 0x26D4},   Range{0x26EA, 0x26EA},   Range{0x26F2, 0x26F3},   Range{0x26F5, 0x26F5},
    Range{0x26FA, 0x26FA},   Range{0x26FD, 0x26FD},   Range{0x2705, 0x2705},   Range{0x270A, 0x270B},
    Range{0x2728, 0x2728},   Range{0x274C, 0x274C},   Range{0x274E, 0x274E},   Range{0x2753, 0x2755},
    Range{0x2757, 0x2757},   Range{0x2795, 0x2797},   Range{0x27B0, 0x27B0},   Range{0x27BF, 0x27BF},
    Range{0x2B1B, 0x2B1C},   Range{0x2B50, 0x2B50},   Range{0x2B55, 0x2B55},   Range{0x2E80, 0x303E},
    Range{0x3041, 0x33FF},   Range{0x3400, 0x4DBF},   Range{0x4E00, 0x9FFF},   Range{0xA000, 0xA4CF},
    Range{0xA960, 0xA97F},   Range{0xAC00, 0xD7A3},   Range{0xF900, 0xFAFF},   Range{0xFE10, 0xFE19},
    Range{0xFE30, 0xFE6F},   Range{0xFF00, 0xFF60},   Range{0xFFE0, 0xFFE6},   Range{0x16FE0, 0x18AFF},
    Range{0x1B000, 0x1B2FF}, Range{0x1F004, 0x1F004}, Range{0x1F0CF, 0x1F0CF}, Range{0x1F18E, 0x1F18E},
    Range{0x1F191, 0x1F19A}, Range{0x1F200, 0x1F251}, Range{0x1F300, 0x1F64F}, Range{0x1F680, 0x1F6FF},
    Range{0x1F900, 0x1F9FF}, Range{0x1FA70, 0x1FAFF}, Range{0x20000, 0x2FFFD}, Range{0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters, sorted.
constexpr std::array ZeroWidthRanges{
    Range{0x0300, 0x036F},   Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x0610, 0x061A},
    Range{0x064B, 0x065F},   Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x200B, 0x200F},
    Range{0x202A, 0x202E},   Range{0x2060, 0x2064}, Range{0x20D0, 0x20FF}, Range{0x302A, 0x302D},
    Range{0x3099, 0x309A},   Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F}, Range{0xFEFF, 0xFEFF},
    Range{0xE0100, 0xE01EF},
};

template <std::size_t N> bool InRanges(const std::array<Range, N>& ranges, char32_t codepoint) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), codepoint,
                               [](char32_t value, const Range& range) { return value < range.first; });
    return it != ranges.begin() && codepoint <= std::prev(it)->second;
}

constexpr char32_t Replacement = 0xFFFD;

// Decodes one code point at `pos` and advances it; malformed input yields U+FFFD and skips one byte.
char32_t Decode(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return Replacement;
    }
    char32_t codepoint = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return Replacement;
        }
        codepoint = (codepoint << 6) | (byte(pos + i) & 0x3F);
    }
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    pos += length;
    bool overlong = codepoint < Smallest[length];
    bool surrogate = codepoint >= 0xD800 && codepoint <= 0xDFFF;
    return overlong || surrogate || codepoint > 0x10FFFF ? Replacement : codepoint;
}

void Encode(char32_t codepoint, std::string& out) {
    if (codepoint < 0x80) {
        out += char(codepoint);
    } else if (codepoint < 0x800) {
        out += char(0xC0 | (codepoint >> 6));
        out += char(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        out += char(0xE0 | (codepoint >> 12));
        out += char(0x80 | ((codepoint >> 6) & 0x3F));
        out += char(0x80 | (codepoint & 0x3F));
    } else {
        out += char(0xF0 | (codepoint >> 18));
        out += char(0x80 | ((codepoint >> 12) & 0x3F));
        out += char(0x80 | ((codepoint >> 6) & 0x3F));
        out += char(0x80 | (codepoint & 0x3F));
    }
}

bool IsControl(char32_t codepoint) {
    return codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0);
}

int Width(const std::vector<Glyph>& glyphs) {
    int width = 0;
    for (const Glyph& glyph : glyphs)
        width += glyph.width;
    return width;
}

std::string Join(const std::vector<Glyph>& glyphs, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i)
        text += glyphs[i].bytes;
    return text;
}

} // namespace

int CodepointWidth(char32_t codepoint) {
    if (IsControl(codepoint) || InRanges(ZeroWidthRanges, codepoint))
        return 0;
    return InRanges(WideRanges, codepoint) ? 2 : 1;
}

std::vector<Glyph> Glyphs(std::string_view utf8) {
    std::vector<Glyph> glyphs;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t codepoint = Decode(utf8, pos);
        if (IsControl(codepoint))
            codepoint = Replacement;
        int width = CodepointWidth(codepoint);
        if (width == 0 && !glyphs.empty()) {
            Encode(codepoint, glyphs.back().bytes);
            continue;
        }
        Glyph glyph;
        Encode(codepoint, glyph.bytes);
        glyph.width = width;
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

int DisplayWidth(std::string_view utf8) {
    return Width(Glyphs(utf8));
}

std::vector<std::string> WrapToWidth(std::string_view utf8, int width) {
    std::vector<std::string> lines;
    width = std::max(width, 2);
    while (true) {
        std::size_t newline = utf8.find('\n');
        std::vector<Glyph> glyphs = Glyphs(utf8.substr(0, newline));
        std::size_t start = 0;
        while (Width({glyphs.begin() + std::ptrdiff_t(start), glyphs.end()}) > width) {
            std::size_t end = start;
            for (int used = 0; end < glyphs.size() && used + glyphs[end].width <= width; ++end)
                used += glyphs[end].width;
            std::size_t space = end;
            while (space > start && glyphs[space].bytes != " ")
                --space;
            std::size_t cut = space > start ? space : end;
            lines.push_back(Join(glyphs, start, cut));
            start = cut < glyphs.size() && glyphs[cut].bytes == " " ? cut + 1 : cut;
        }
        lines.push_back(Join(glyphs, start, glyphs.size()));
        if (newline == std::string_view::npos)
            return lines;
        utf8.remove_prefix(newline + 1);
    }
}

std::string ClipToWidth(std::string_view utf8, int width) {
    std::string clipped;
    int used = 0;
    for (const Glyph& glyph : Glyphs(utf8)) {
        if (used + glyph.width > width)
            break;
        used += glyph.width;
        clipped += glyph.bytes;
    }
    return clipped;
}

} // namespace engine::frontend
