#include "runtime/engine/frontend/KeyDecoder.h"

namespace engine::frontend {

namespace {

Key Arrow(char final) {
    switch (final) {
    case 'A':
        return Key::Up;
    case 'B':
        return Key::Down;
    case 'C':
        return Key::Right;
    case 'D':
        return Key::Left;
    default:
        return Key::Other;
    }
}

} // namespace

std::vector<Key> DecodeKeys(std::string_view bytes) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\x1b' && i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
            // CSI or SS3: parameters, then one final byte in @..~.
            std::size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~'))
                ++end;
            keys.push_back(end < bytes.size() ? Arrow(bytes[end]) : Key::Other);
            i = end;
        } else if (c == '\x1b') {
            keys.push_back(Key::Escape);
        } else if (c == '\r' || c == '\n' || c == 'y' || c == 'Y') {
            keys.push_back(Key::Confirm);
        } else if (c == 'n' || c == 'N') {
            keys.push_back(Key::Cancel);
        } else if (c == ' ') {
            keys.push_back(Key::Space);
        } else {
            keys.push_back(Key::Other);
        }
    }
    return keys;
}

} // namespace engine::frontend
