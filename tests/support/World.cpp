#include "support/World.h"

#include "runtime/kit/EventBus.h"
#include "runtime/kit/ObjectPoolService.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/tasks/Scheduler.h"

namespace zorvik::testing_support {

World::World() {
    kit::EventBus::Initialize();
    kit::SingletonManager::Initialize();
}

World::~World() {
    // Suspended coroutines unwind first, while the singletons and states they point into still stand; then
    // the singletons go (their OnDestroy removes listeners), then the bus; the engine goes last.
    tasks::Scheduler::Main().Shutdown();
    kit::SingletonManager::Destroy();
    kit::ObjectPoolService::Destroy();
    kit::EventBus::Destroy();
}

void World::StepFor(double seconds, double dt) {
    for (double passed = 0; passed + 1e-9 < seconds; passed += dt)
        _engine.Step(dt);
}

} // namespace zorvik::testing_support
