#pragma once

#include "runtime/assets/AsyncOperation.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zorvik::assets {

class ResourcePackage;
class SceneHandle;

// The asset package manager as a whole: brought up once at start (Initialize registers its per-frame pump in
// the engine's update phase, so an engine must exist), shut down with Destroy. It owns every package and
// every operation under way. Main thread only.
class AssetSystem {
public:
    static void Initialize();
    [[nodiscard]] static bool IsInitialized();
    // How long the manager's asynchronous operations may work per frame.
    static void SetOperationSystemMaxTimeSlice(std::int64_t milliseconds);
    [[nodiscard]] static std::int64_t OperationSystemMaxTimeSlice();
    // Drops every package and operation and removes the pump.
    static void Destroy();

    // The folder that holds one cache folder per package; set before the first package initializes.
    static void SetCacheRoot(std::filesystem::path root);
    [[nodiscard]] static const std::filesystem::path& CacheRoot();
    // $XDG_CACHE_HOME/zorvik-launcher, or ~/.cache/zorvik-launcher.
    [[nodiscard]] static std::filesystem::path DefaultCacheRoot();
    // The folder that holds one state folder per package (what its releases were trusted with, which must
    // outlive the cache); set, like the cache root, before the first package is created.
    static void SetStateRoot(std::filesystem::path root);
    [[nodiscard]] static const std::filesystem::path& StateRoot();
    // $XDG_STATE_HOME/zorvik-launcher, or ~/.local/state/zorvik-launcher.
    [[nodiscard]] static std::filesystem::path DefaultStateRoot();
    // The manager's folder inside the app's built-in files; each package has a folder of its name below it.
    [[nodiscard]] static std::string_view BuiltinFolderName() { return "AssetPackages"; }

    // The package of that name, or null.
    [[nodiscard]] static ResourcePackage* TryGetPackage(std::string_view name);
    // Like TryGetPackage; a missing package is logged as an error.
    [[nodiscard]] static ResourcePackage* GetPackage(std::string_view name);
    // A new package; a name already taken, or not usable as a folder name, is a programming error (throws).
    static ResourcePackage& CreatePackage(std::string_view name);
    static void SetDefaultPackage(ResourcePackage& package);
    // The default package, or null when none was set.
    [[nodiscard]] static ResourcePackage* DefaultPackage();

    // Loads a scene of the default package (see ResourcePackage::LoadSceneAsync); fails when there is none.
    [[nodiscard]] static std::shared_ptr<SceneHandle>
    LoadSceneAsync(std::string_view location, bool activateOnLoad = true, int priority = 100);

    // Hands an operation to the pump; it is stepped each frame until done. Used by packages.
    static void StartOperation(std::shared_ptr<AsyncOperationBase> operation);
    // Runs the pump once; the engine does this in each frame's update phase.
    static void Update();
};

} // namespace zorvik::assets
