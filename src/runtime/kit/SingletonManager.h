#pragma once

#include "runtime/base/TypeName.h"
#include "runtime/tasks/Task.h"

#include <any>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>

namespace zorvik::kit {

// The callbacks of a singleton; each completes as a task, and an error inside one becomes that task's
// failure.
class ISingleton {
public:
    virtual ~ISingleton() = default;
    virtual tasks::Task<> OnCreate(std::any createParam) = 0;
    virtual tasks::Task<> OnUpdate() = 0;
    virtual tasks::Task<> OnDestroy() = 0;
};

// Base of a singleton class: one instance per process, reachable through Instance(); constructing a second
// one throws.
template <typename T> class SingletonInstance {
public:
    [[nodiscard]] static T* Instance() { return static_cast<T*>(_instance); }

protected:
    SingletonInstance() {
        if (_instance)
            throw std::logic_error(base::TypeName(typeid(T)) + " is a singleton and already exists");
        // Kept as the base: T is not constructed yet, so casting down here would be undefined.
        _instance = this;
    }
    ~SingletonInstance() { _instance = nullptr; }
    SingletonInstance(const SingletonInstance&) = delete;
    SingletonInstance& operator=(const SingletonInstance&) = delete;

private:
    static inline SingletonInstance* _instance = nullptr;
};

// Creates singletons, ticks them once per frame in priority order (higher first, then creation order) in the
// engine's singleton phase, and destroys them. Process-wide, main thread only.
class SingletonManager {
public:
    static void Initialize();
    // Destroys every singleton (OnDestroy, in reverse tick order) and stops ticking; it can be initialized
    // again.
    static void Destroy();
    [[nodiscard]] static bool IsInitialized();

    template <typename T> static T* CreateSingleton(int priority = 0, std::any createParam = {}) {
        auto created = std::make_unique<T>();
        T* instance = created.get();
        std::unique_ptr<ISingleton> owned = std::move(created);
        Add(std::move(owned), typeid(T), priority, std::move(createParam));
        return instance;
    }
    template <typename T> static void DestroySingleton() { Remove(typeid(T)); }
    [[nodiscard]] static bool Contains(std::type_index type);

    // Ticks every singleton once; the engine calls it each frame.
    static void Update();

private:
    static void Add(std::unique_ptr<ISingleton> singleton, std::type_index type, int priority,
                    std::any param);
    static void Remove(std::type_index type);
};

} // namespace zorvik::kit
