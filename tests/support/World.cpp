/*
 * Advances the engine in whole steps; the 1e-9 keeps rounding from adding one.
 */
#include "support/World.h"

namespace zorvik::testing_support {

void World::StepFor(double seconds, double dt) {
    for (double passed = 0; passed + 1e-9 < seconds; passed += dt)
        Engine().Step(dt);
}

} // namespace zorvik::testing_support
