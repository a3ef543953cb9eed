#include "runtime/base/LogText.h"

#include "runtime/base/Utf8.h"

#include <fmt/format.h>

namespace zorvik::base {

namespace {

bool IsBidirectionalControl(std::string_view character);

bool IsControl(std::string_view character) {
    auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return lead < 0x20 || lead == 0x7f;
    // U+0080..U+009F: some terminals act on these as they do on ESC sequences.
    if (character.size() == 2)
        return lead == 0xc2 && static_cast<unsigned char>(character[1]) < 0xa0;
    return IsBidirectionalControl(character);
}

// U+202A..U+202E (embeddings, overrides) and U+2066..U+2069 (isolates): they reorder what follows them on
// the line, so a name could show as another.
bool IsBidirectionalControl(std::string_view character) {
    if (character.size() != 3 || character[0] != '\xe2')
        return false;
    auto second = static_cast<unsigned char>(character[1]);
    auto third = static_cast<unsigned char>(character[2]);
    return (second == 0x80 && third >= 0xaa && third <= 0xae) ||
           (second == 0x81 && third >= 0xa6 && third <= 0xa9);
}

} // namespace

std::string EscapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = WellFormedUtf8Length(text);
        std::string_view character = text.substr(0, length == 0 ? 1 : length);
        if (length == 0 || IsControl(character)) {
            // By hand: formatting into a std::string's back inserter instantiates all of fmt for that
            // iterator, which took seconds to compile.
            constexpr std::string_view hex = "0123456789abcdef";
            for (char c : character) {
                auto byte = static_cast<unsigned char>(c);
                out += "\\x";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            }
        } else {
            out.append(character);
        }
        text.remove_prefix(character.size());
    }
    return out;
}

std::string_view CutAtCharacter(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t cut = limit;
    // Back to the start of a character, never further than one character's length.
    while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string ShortPrefix(std::string_view text, std::size_t limit) {
    std::string_view prefix = CutAtCharacter(text, limit);
    if (prefix.size() == text.size())
        return std::string(text);
    return fmt::format("{}… ({} more bytes)", prefix, text.size() - prefix.size());
}

} // namespace zorvik::base
