#include "runtime/engine/frontend/KeyDecoder.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace zorvik::engine::frontend {

namespace {

constexpr char Escape = '\x1b';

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

KeyPress Plain(char c) {
    if (c == '\r' || c == '\n' || c == 'y' || c == 'Y')
        return {Key::Confirm, c};
    if (c == 'n' || c == 'N')
        return {Key::Cancel, c};
    if (c == ' ')
        return {Key::Space, c};
    return {Key::Other, c};
}

// The length of the escape sequence at the start of `bytes` (which starts with Esc), or 0 when it may still
// go on.
std::size_t SequenceLength(std::string_view bytes) {
    if (bytes.size() < 2)
        return 0;
    if (bytes[1] != '[' && bytes[1] != 'O')
        return 2; // Alt+key
    // CSI or SS3: parameters, then one final byte in @..~.
    for (std::size_t end = 2; end < bytes.size(); ++end)
        if (bytes[end] >= '@' && bytes[end] <= '~')
            return end + 1;
    return 0;
}

} // namespace

std::vector<KeyPress> KeyDecoder::Feed(std::string_view bytes, double now) {
    bool wasHolding = !_held.empty();
    std::string pending = std::exchange(_held, {}) + std::string(bytes);
    std::vector<KeyPress> keys;
    std::size_t i = 0;
    while (i < pending.size()) {
        if (pending[i] != Escape) {
            keys.push_back(Plain(pending[i++]));
            continue;
        }
        std::size_t length = SequenceLength(std::string_view(pending).substr(i));
        if (length == 0) {
            // Nothing more yet: wait for the rest.
            _held = pending.substr(i);
            // Still the Esc held before, or a new one that starts its wait now.
            if (!wasHolding || i > 0)
                _heldSince = now;
            break;
        }
        std::string_view sequence = std::string_view(pending).substr(i, length);
        keys.push_back({length > 2 ? Arrow(sequence.back()) : Key::Other});
        i += length;
    }
    if (!_held.empty() && now - _heldSince >= _escapeWait) {
        // A lone Esc is the key; a sequence cut short is some other key, never Esc.
        keys.push_back({_held.size() == 1 ? Key::Escape : Key::Other});
        _held.clear();
    }
    return keys;
}

KeyDecoder KeyDecoder::FromEnvironment() {
    // Beyond ten seconds a lone Esc would seem not to work at all.
    constexpr int MaxMilliseconds = 10000;
    const char* text = std::getenv("ESCDELAY");
    std::string_view value = text ? text : "";
    int milliseconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || milliseconds < 0 ||
        milliseconds > MaxMilliseconds)
        return KeyDecoder();
    return KeyDecoder(milliseconds / 1000.0);
}

} // namespace zorvik::engine::frontend
