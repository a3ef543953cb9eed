#pragma once

#include <vector>

namespace zorvik::engine {

enum class Key { Confirm, Cancel, Escape, Up, Down, Left, Right, Space, Other };

// Keys pressed since the previous frame; filled by the front end when input is polled.
class Input {
public:
    void Press(Key key) { _pending.push_back(key); }
    [[nodiscard]] bool GetKeyDown(Key key) const;
    // A key let go since the previous frame (a terminal reports a key as pressed and let go at once).
    void Release(Key key) { _pendingReleases.push_back(key); }
    [[nodiscard]] bool GetKeyUp(Key key) const;

    // Makes the pending presses this frame's presses.
    void BeginFrame();

private:
    std::vector<Key> _pending;
    std::vector<Key> _thisFrame;
    std::vector<Key> _pendingReleases;
    std::vector<Key> _releasedThisFrame;
};

} // namespace zorvik::engine
