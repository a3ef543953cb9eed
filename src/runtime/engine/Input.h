#pragma once

#include <vector>

namespace engine {

enum class Key { Confirm, Cancel, Escape, Up, Down, Left, Right, Space, Other };

// Keys pressed since the previous frame; filled by the front end when input is polled.
class Input {
public:
    void Press(Key key) { _pending.push_back(key); }
    [[nodiscard]] bool GetKeyDown(Key key) const;

    // Makes the pending presses this frame's presses.
    void BeginFrame();

private:
    std::vector<Key> _pending;
    std::vector<Key> _thisFrame;
};

} // namespace engine
