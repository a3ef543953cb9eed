#include "runtime/kit/SingletonManager.h"

#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

namespace zorvik::kit {

namespace {

struct Entry {
    std::type_index type;
    int priority;
    std::unique_ptr<ISingleton> singleton;
};

struct Manager {
    bool initialized = false;
    int systemId = 0;
    std::vector<Entry> entries;
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

// A callback that is not a coroutine could still throw; its error is logged like a failed task's.
template <typename Call> void Invoke(const char* what, Call&& call) {
    try {
        (void)call();
    } catch (const std::exception& error) {
        base::Log::Error(fmt::format("Singleton {} failed: {}", what, error.what()));
    } catch (...) {
        base::Log::Error(fmt::format("Singleton {} failed: unknown error", what));
    }
}

bool IsLive(const ISingleton* singleton) {
    const auto& entries = TheManager().entries;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return entry.singleton.get() == singleton; });
}

} // namespace

void SingletonManager::Initialize() {
    Manager& manager = TheManager();
    engine::Engine& engine = engine::Engine::Get();
    // Tests make a new engine for each case; the manager then ticks in the new one.
    if (manager.initialized && engine.HasSystem(manager.systemId))
        return;
    manager.initialized = true;
    manager.systemId = engine.AddSystem(engine::Engine::Phase::Singletons, &SingletonManager::Update);
}

void SingletonManager::Destroy() {
    Manager& manager = TheManager();
    while (!manager.entries.empty()) {
        Entry entry = std::move(manager.entries.back());
        manager.entries.pop_back();
        Invoke("OnDestroy", [&] { return entry.singleton->OnDestroy(); });
    }
    if (manager.initialized && engine::Engine::Exists())
        engine::Engine::Get().RemoveSystem(manager.systemId);
    manager.initialized = false;
}

bool SingletonManager::IsInitialized() {
    return TheManager().initialized;
}

bool SingletonManager::Contains(std::type_index type) {
    const auto& entries = TheManager().entries;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return entry.type == type; });
}

void SingletonManager::Add(std::unique_ptr<ISingleton> singleton, std::type_index type, int priority,
                           std::any param) {
    Manager& manager = TheManager();
    if (!manager.initialized)
        throw std::logic_error("the singleton manager is not initialized");
    ISingleton& created = *singleton;
    auto position = std::find_if(manager.entries.begin(), manager.entries.end(),
                                 [&](const Entry& entry) { return entry.priority < priority; });
    manager.entries.insert(position, Entry{type, priority, std::move(singleton)});
    Invoke("OnCreate", [&] { return created.OnCreate(std::move(param)); });
}

void SingletonManager::Remove(std::type_index type) {
    auto& entries = TheManager().entries;
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.type == type; });
    if (it == entries.end())
        return;
    Entry entry = std::move(*it);
    entries.erase(it);
    Invoke("OnDestroy", [&] { return entry.singleton->OnDestroy(); });
}

void SingletonManager::Update() {
    // A singleton created or destroyed during the tick is seen from the next frame on.
    std::vector<ISingleton*> ticking;
    for (auto& entry : TheManager().entries)
        ticking.push_back(entry.singleton.get());
    // Identity, not type: a singleton destroyed by an earlier tick is gone, and must not even be looked at.
    for (ISingleton* singleton : ticking)
        if (IsLive(singleton))
            Invoke("OnUpdate", [&] { return singleton->OnUpdate(); });
}

} // namespace zorvik::kit
