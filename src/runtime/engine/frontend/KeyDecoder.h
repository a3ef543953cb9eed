#pragma once

#include "runtime/engine/Input.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine::frontend {

// One key a terminal reported: what it means to the engine, and the character typed (0 for a key that came
// as an escape sequence, and for Esc).
struct KeyPress {
    Key key;
    char character = 0;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Turns the bytes a terminal sends in raw mode into keys: Enter and y confirm, Esc and n cancel, arrow keys
// come as one key each; other escape sequences and Alt+key (Esc then the key) are one Other key each, so
// they never read as Esc. A sequence may arrive split over several reads: an Esc counts as the key only when
// no further byte follows within the escape wait, measured by the times given to Feed.
class KeyDecoder {
public:
    static constexpr double EscapeWait = 0.05;

    explicit KeyDecoder(double escapeWait = EscapeWait) : _escapeWait(escapeWait) {}
    // The wait that ESCDELAY (milliseconds, as terminal programs read it) asks for, else EscapeWait: a user
    // on a slow remote line lengthens it, so a split arrow key never reads as Esc.
    [[nodiscard]] static KeyDecoder FromEnvironment();

    // The keys complete once `bytes` arrived at time `now` (seconds on any steady clock, the engine's
    // unscaled time for a front end). Call it also when nothing arrived, so that a held Esc is let go.
    [[nodiscard]] std::vector<KeyPress> Feed(std::string_view bytes, double now);
    // Whether an Esc or the start of a sequence waits for its next byte.
    [[nodiscard]] bool Holding() const { return !_held.empty(); }

private:
    double _escapeWait;
    std::string _held;
    double _heldSince = 0;
};

} // namespace zorvik::engine::frontend
