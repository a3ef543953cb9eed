/*
 * Keeps the packages, the folder roots and the list of running operations in one static state, and
 * works on those operations from the engine's update phase. StartOperation adds to the list, and
 * each Update steps the operations by priority until the time slice is spent, then drops the
 * finished ones. Packages and folders can be set up before Initialize, but StartOperation throws
 * until it has run.
 */
#include "runtime/assets/AssetSystem.h"

#include "runtime/assets/AssetNames.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/SceneHandle.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/FrameWake.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <stdexcept>
#include <vector>

namespace zorvik::assets {

namespace {

struct State {
    bool initialized = false;
    int pumpId = 0;
    std::int64_t timeSlice = 30;
    // Both defaults read the environment once, when the state is first used. The functions called
    // here must not use Get() themselves, since the static is still being built.
    std::filesystem::path cacheRoot = AssetSystem::DefaultCacheRoot();
    std::filesystem::path stateRoot = AssetSystem::DefaultStateRoot();
    // Each package is held by pointer, so its address stays the same as others are added. The
    // transparent comparison lets a string_view be looked up without making a string.
    std::map<std::string, std::unique_ptr<ResourcePackage>, std::less<>> packages;
    ResourcePackage* defaultPackage = nullptr;
    std::vector<std::shared_ptr<AsyncOperationBase>> operations;
};

State& Get() {
    static State state;
    return state;
}

} // namespace

void AssetSystem::Initialize() {
    State& state = Get();
    if (state.initialized)
        return;
    state.initialized = true;
    state.pumpId = engine::Engine::Get().AddSystem(engine::Engine::Phase::Update, &AssetSystem::Update);
}

bool AssetSystem::IsInitialized() {
    return Get().initialized;
}

void AssetSystem::SetOperationSystemMaxTimeSlice(std::int64_t milliseconds) {
    Get().timeSlice = milliseconds;
}

std::int64_t AssetSystem::OperationSystemMaxTimeSlice() {
    return Get().timeSlice;
}

void AssetSystem::Destroy() {
    State& state = Get();
    // The engine may already be gone at shutdown, and then there is no pump left to remove.
    if (state.initialized && engine::Engine::Exists())
        engine::Engine::Get().RemoveSystem(state.pumpId);
    state.initialized = false;
    // Dropping an operation does not finish it, so its completion callbacks are not called here.
    // The folder roots and the time slice keep their values.
    state.operations.clear();
    state.defaultPackage = nullptr;
    state.packages.clear();
}

void AssetSystem::SetCacheRoot(std::filesystem::path root) {
    Get().cacheRoot = std::move(root);
}

const std::filesystem::path& AssetSystem::CacheRoot() {
    return Get().cacheRoot;
}

namespace {

// $<variable>/zorvik-launcher, else ~/<fallback>/zorvik-launcher, as the XDG base directories say.
std::filesystem::path UserFolder(const char* variable, const char* fallback, const char* lastResort) {
    // A relative value counts as unset. With XDG_CACHE_HOME=/data/c the result is
    // /data/c/zorvik-launcher; with "c" the home folder is tried next.
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "zorvik-launcher";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / fallback / "zorvik-launcher";
    // The callers pass different last names, so the cache and the state stay apart even in the
    // temporary folder.
    return std::filesystem::temp_directory_path() / lastResort;
}

} // namespace

std::filesystem::path AssetSystem::DefaultCacheRoot() {
    return UserFolder("XDG_CACHE_HOME", ".cache", "zorvik-launcher");
}

void AssetSystem::SetStateRoot(std::filesystem::path root) {
    Get().stateRoot = std::move(root);
}

const std::filesystem::path& AssetSystem::StateRoot() {
    return Get().stateRoot;
}

std::filesystem::path AssetSystem::DefaultStateRoot() {
    return UserFolder("XDG_STATE_HOME", ".local/state", "zorvik-launcher-state");
}

ResourcePackage* AssetSystem::TryGetPackage(std::string_view name) {
    auto& packages = Get().packages;
    auto found = packages.find(name);
    return found == packages.end() ? nullptr : found->second.get();
}

ResourcePackage* AssetSystem::GetPackage(std::string_view name) {
    ResourcePackage* package = TryGetPackage(name);
    if (!package)
        base::Log::Error(fmt::format("Asset package not found: {}", name));
    return package;
}

ResourcePackage& AssetSystem::CreatePackage(std::string_view name) {
    if (auto bad = CheckFileName("package name", name); !bad.Ok())
        throw std::invalid_argument(bad.Error());
    if (TryGetPackage(name))
        throw std::logic_error(fmt::format("Asset package already exists: {}", name));
    auto package = std::make_unique<ResourcePackage>(std::string(name));
    // Taken before the move below empties `package`; the object itself stays where it is on the
    // heap.
    ResourcePackage& created = *package;
    Get().packages.emplace(std::string(name), std::move(package));
    return created;
}

void AssetSystem::SetDefaultPackage(ResourcePackage& package) {
    Get().defaultPackage = &package;
}

ResourcePackage* AssetSystem::DefaultPackage() {
    return Get().defaultPackage;
}

std::shared_ptr<SceneHandle> AssetSystem::LoadSceneAsync(std::string_view location, bool activateOnLoad,
                                                         int priority) {
    if (ResourcePackage* package = DefaultPackage())
        return package->LoadSceneAsync(location, activateOnLoad, priority);
    return SceneHandle::Refused(std::string(location), "no default asset package");
}

void AssetSystem::StartOperation(std::shared_ptr<AsyncOperationBase> operation) {
    if (!Get().initialized)
        throw std::logic_error("AssetSystem::Initialize was not called");
    Get().operations.push_back(std::move(operation));
    // Its first step is in the next frame's pump, which starts without waiting out the frame period: an
    // await of a load costs that one frame and no more.
    engine::FrameWake::Signal();
}

void AssetSystem::Update() {
    using Clock = std::chrono::steady_clock;
    State& state = Get();
    auto deadline = Clock::now() + std::chrono::milliseconds(state.timeSlice);
    // Work on a snapshot: a finishing operation may start new ones, which wait for the next frame.
    auto running = state.operations;
    // The stable sort keeps the starting order among equals: priorities 0, 100, 0 run as second,
    // first, third.
    std::stable_sort(running.begin(), running.end(),
                     [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
    for (auto& operation : running) {
        // The clock is read only after a step, so at least one operation advances per frame even
        // with a time slice of 0. Those not reached stay in the list for the next frame.
        operation->Step();
        if (Clock::now() >= deadline)
            break;
    }
    // This goes through the live list, not the snapshot, so operations started during the loop are
    // kept unless they are already done.
    std::erase_if(state.operations, [](const auto& operation) { return operation->IsDone(); });
}

} // namespace zorvik::assets
