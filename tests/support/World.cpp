#include "support/World.h"

#include "runtime/kit/EventBus.h"
#include "runtime/kit/ObjectPoolService.h"
#include "runtime/kit/SingletonManager.h"

namespace testing_support {

World::World() {
    kit::EventBus::Initialize();
    kit::SingletonManager::Initialize();
}

World::~World() {
    // Singletons go first (their OnDestroy removes listeners), then the bus; the engine goes last.
    kit::SingletonManager::Destroy();
    kit::ObjectPoolService::Destroy();
    kit::EventBus::Destroy();
}

void World::StepFor(double seconds, double dt) {
    for (double passed = 0; passed + 1e-9 < seconds; passed += dt)
        _engine.Step(dt);
}

} // namespace testing_support
