#include "runtime/base/Utf8.h"

#include <cassert>
#include <optional>

namespace zorvik::base {

namespace {

// What a lead byte starts: the sequence's length (0: not a lead byte) and the range of its second byte,
// which is narrower after E0, ED, F0 and F4 so that no overlong form, surrogate or code point past U+10FFFF
// is well formed.
struct SequenceShape {
    int length;
    int low;
    int high;
};

SequenceShape ShapeOf(unsigned char lead) {
    if (lead < 0x80)
        return {1, 0, 0};
    if (lead >= 0xC2 && lead <= 0xDF)
        return {2, 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {3, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {4, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF};
    return {0, 0, 0};
}

// Decodes the character at `pos`, advancing `pos` past it or past the maximal subpart that stands for it;
// nothing when the input there is malformed.
std::optional<char32_t> DecodeWellFormed(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(pos++);
    SequenceShape shape = ShapeOf(lead);
    if (shape.length <= 1)
        return shape.length == 1 ? std::optional<char32_t>(lead) : std::nullopt;
    char32_t codepoint = lead & (0x7F >> shape.length);
    for (int i = 1; i < shape.length; ++i) {
        int low = i == 1 ? shape.low : 0x80;
        int high = i == 1 ? shape.high : 0xBF;
        // The bytes read so far are the maximal subpart; the byte that breaks it starts the next one.
        if (pos >= text.size() || byte(pos) < low || byte(pos) > high)
            return std::nullopt;
        codepoint = (codepoint << 6) | (byte(pos++) & 0x3F);
    }
    return codepoint;
}

} // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    return DecodeWellFormed(text, pos).value_or(ReplacementCharacter);
}

std::size_t WellFormedUtf8Length(std::string_view text) {
    std::size_t length = 0;
    return text.empty() || !DecodeWellFormed(text, length) ? 0 : length;
}

void AppendUtf8(char32_t codepoint, std::string& out) {
    assert(codepoint <= 0x10FFFF && (codepoint < 0xD800 || codepoint > 0xDFFF));
    if (codepoint < 0x80) {
        out += static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        out += static_cast<char>(0xC0 | (codepoint >> 6));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codepoint >> 12));
        out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codepoint >> 18));
        out += static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codepoint & 0x3F));
    }
}

} // namespace zorvik::base
