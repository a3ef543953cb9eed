#pragma once

#include "runtime/web/WebSystem.h"
#include "support/World.h"

#include <chrono>

namespace zorvik::testing_support {

// Steps small frames until `done` holds, waiting for network activity between frames instead of spinning.
// Transfers need real time to move on, so this is bounded by a count of frames, not by a clock; the frame
// time it uses stays far below any time-out under test.
template <typename Done> bool StepUntil(World& world, Done done, int frames = 2000, double dt = 0.0005) {
    for (int i = 0; i < frames && !done(); ++i) {
        web::WebSystem::Instance().Poll(std::chrono::milliseconds(20));
        world.Step(dt);
    }
    return done();
}

} // namespace zorvik::testing_support
