#pragma once

#include "runtime/engine/Engine.h"

#include <functional>

namespace zorvik::lifetime {

// The process-wide services of one run of the engine, brought up and torn down here and nowhere else: the
// programs, the library a Java VM loads and every test fixture make one, and a second one in the same process
// (an activity relaunched in a cached process, the library loaded again) starts as clean as the first.
//
// Up, in order: the main-thread scheduler is emptied, then the engine is made; with `StartKit`, the event bus
// and the singleton manager come up too (the launcher's Boot brings them up itself, with the asset system).
//
// Down, in order, and the order is a correctness rule:
//   1. no other thread can post to the engine any more;
//   2. every suspended coroutine is resumed with a cancellation and unwinds, while the singletons, states and
//      objects it points into still stand;
//   3. the singletons are destroyed (their OnDestroy removes their listeners), newest-first;
//   4. the asset system lets go of its operations and packages, then the object pool and the event bus go;
//   5. the teardown hooks run, newest first: process-wide state of a run that lives above the runtime (the
//   SDK
//      bridge's activity handle) is let go there;
//   6. the engine destroys its objects and its frame hooks (the web system's pump among them), and the
//      scheduler is emptied once more for whatever those last destructors left.
// What stays for the process on purpose: loaded code modules (they are never unloaded, and loading the same
// bytes again gives the module already loaded) and the component and track registries, whose factories
// belong to code that stays loaded.
class Runtime {
public:
    enum class Start { EngineOnly, WithKit };

    explicit Runtime(Start start = Start::EngineOnly);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    [[nodiscard]] engine::Engine& Engine() { return *_engine; }

    // Whether a runtime exists now (main thread).
    [[nodiscard]] static bool Exists();
    // Runs `hook` when the current runtime is torn down (step 5 above); main thread, while a runtime exists.
    static void AtTeardown(std::function<void()> hook);

private:
    std::unique_ptr<engine::Engine> _engine;
    std::vector<std::function<void()>> _teardown;
};

} // namespace zorvik::lifetime
