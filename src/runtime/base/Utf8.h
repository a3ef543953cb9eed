#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvik::base {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it. Malformed input gives one U+FFFD for each
// maximal subpart (the longest start of a well-formed sequence, or else one byte), as Unicode and the WHATWG
// encoding standard decode it: "C0 80" is two U+FFFD, a character cut off at "E4 B8" is one.
[[nodiscard]] char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

// The length of the well-formed character at the start of `text`, or 0 when `text` does not start with one.
[[nodiscard]] std::size_t WellFormedUtf8Length(std::string_view text);

// Appends the UTF-8 form of `codepoint`, which must be a Unicode scalar value.
void AppendUtf8(char32_t codepoint, std::string& out);

} // namespace zorvik::base
