#pragma once

namespace zorvik::timeline {

// What the player knows about the frame being evaluated.
struct FrameInfo {
    // The timeline's local time, in seconds.
    double time = 0;
    double deltaTime = 0;
};

} // namespace zorvik::timeline
