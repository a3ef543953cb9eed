#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvik::base {

// `text` safe to show on a terminal: C0 and C1 control characters, DEL, the bidirectional controls (U+202A to
// U+202E, U+2066 to U+2069) and bytes that are not UTF-8 become "\xNN" escapes (one per byte), so that text
// from outside (a server answer, a file name in a manifest, a payload) can neither move the cursor, nor
// change the screen of whoever reads the log, nor show a line in another order than its bytes.
[[nodiscard]] std::string EscapeControlCharacters(std::string_view text);

// At most the first `limit` bytes of `text`, cut at a UTF-8 character boundary, followed by a note of how
// many bytes were left out; for quoting a server's text in a log line.
[[nodiscard]] std::string ShortPrefix(std::string_view text, std::size_t limit = 64);

// At most the first `limit` bytes of `text`, cut at a UTF-8 character boundary.
[[nodiscard]] std::string_view CutAtCharacter(std::string_view text, std::size_t limit);

} // namespace zorvik::base
