#include "runtime/lifetime/Runtime.h"

#include "runtime/assets/AssetSystem.h"
#include "runtime/base/Log.h"
#include "runtime/kit/EventBus.h"
#include "runtime/kit/ObjectPoolService.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/tasks/Scheduler.h"

#include <fmt/format.h>
#include <stdexcept>

namespace zorvik::lifetime {

namespace {

Runtime* current = nullptr;

} // namespace

Runtime::Runtime(Start start) {
    if (current)
        throw std::logic_error("only one runtime may exist at a time");
    tasks::Scheduler::Main().Reset();
    _engine = std::make_unique<engine::Engine>();
    current = this;
    if (start == Start::WithKit) {
        kit::EventBus::Initialize();
        kit::SingletonManager::Initialize();
    }
}

Runtime::~Runtime() {
    _engine->StopPosts();
    tasks::Scheduler::Main().Shutdown();
    kit::SingletonManager::Destroy();
    assets::AssetSystem::Destroy();
    kit::ObjectPoolService::Destroy();
    kit::EventBus::Destroy();
    while (!_teardown.empty()) {
        auto hook = std::move(_teardown.back());
        _teardown.pop_back();
        try {
            hook();
        } catch (const std::exception& error) {
            base::Log::Error(fmt::format("a teardown hook failed: {}", error.what()));
        }
    }
    _engine.reset();
    tasks::Scheduler::Main().Reset();
    current = nullptr;
}

bool Runtime::Exists() {
    return current != nullptr;
}

void Runtime::AtTeardown(std::function<void()> hook) {
    if (!current)
        throw std::logic_error("no runtime exists");
    current->_teardown.push_back(std::move(hook));
}

} // namespace zorvik::lifetime
