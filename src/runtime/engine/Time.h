#pragma once

#include <cstdint>

namespace zorvik::engine {

// The engine's clock, advanced once per frame. Scaled time stops while TimeScale is 0.
struct Time {
    double time = 0;
    double unscaledTime = 0;
    double deltaTime = 0;
    double unscaledDeltaTime = 0;
    std::uint64_t frameCount = 0;
    double timeScale = 1;
};

} // namespace zorvik::engine
