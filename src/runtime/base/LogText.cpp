#include "runtime/base/LogText.h"

#include <fmt/format.h>

namespace base {

namespace {

// The length of the well-formed UTF-8 character at the start of `text`, or 0 when it is not one.
std::size_t CharacterLength(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xe0) == 0xc0 ? 2
                         : (lead & 0xf0) == 0xe0 ? 3
                         : (lead & 0xf8) == 0xf0 ? 4
                                                 : 0;
    if (length == 0 || length > text.size())
        return 0;
    char32_t point = length == 1 ? lead : lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
        point = (point << 6) | (byte(i) & 0x3f);
    }
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool surrogate = point >= 0xd800 && point <= 0xdfff;
    if (point < Smallest[length] || point > 0x10ffff || surrogate)
        return 0;
    return length;
}

bool IsControl(std::string_view character) {
    auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return lead < 0x20 || lead == 0x7f;
    // U+0080..U+009F: some terminals act on these as they do on ESC sequences.
    return character.size() == 2 && lead == 0xc2 && static_cast<unsigned char>(character[1]) < 0xa0;
}

} // namespace

std::string EscapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = CharacterLength(text);
        std::string_view character = text.substr(0, length == 0 ? 1 : length);
        if (length == 0 || IsControl(character)) {
            for (char c : character)
                fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(c));
        } else {
            out.append(character);
        }
        text.remove_prefix(character.size());
    }
    return out;
}

std::string ShortPrefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    std::size_t cut = limit;
    // Back to the start of a character, never further than one character's length.
    while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return fmt::format("{}… ({} more bytes)", text.substr(0, cut), text.size() - cut);
}

} // namespace base
