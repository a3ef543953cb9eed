#include "HostedLauncher.h"

#include "boot/Boot.h"
#include "boot/LauncherComponents.h"
#include "patch/server/HttpHelper.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/java/AppActivity.h"
#include "runtime/java/JniAppActivity.h"
#include "runtime/modules/CodeModule.h"

#include <stdexcept>

namespace zorvik {

namespace {

// zorvik-launcher's own parsing: help, version and a bad command line are answered as the program answers
// them, with the status it exits with; nullopt when the launcher should run.
std::optional<int> Parse(const std::vector<std::string>& arguments, LauncherOptions& options) {
    std::vector<const char*> argv{"zorvik-launcher"};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    return LauncherCommandLine(options)->Parse(static_cast<int>(argv.size()), argv.data());
}

} // namespace

HostedLauncher::HostedLauncher(const std::vector<std::string>& arguments)
    : _parsed(Parse(arguments, _options)) {
    if (_parsed) {
        _world.Quit(*_parsed);
        return;
    }
    if (auto logging = _options.log.Apply(); !logging.Ok())
        throw std::invalid_argument(logging.Error());
    _frontEnd.emplace(_options, LauncherFrontEnd::Signals::OwnedByHost);
    if (!_frontEnd->Get())
        throw std::invalid_argument(_frontEnd->Error());
    if (_options.host)
        HttpHelper::HttpHost = *_options.host;
    if (_options.cacheDir)
        assets::AssetSystem::SetCacheRoot(*_options.cacheDir);
    if (_options.stateDir)
        assets::AssetSystem::SetStateRoot(*_options.stateDir);
    RegisterLauncherComponents();
    java::JniAppActivity::InstallCurrent();
    _world.SetFrontEnd(_frontEnd->Get());
    _world.App().version = ZORVIK_APP_VERSION;
#if defined(__ANDROID__)
    _world.App().platform = engine::RuntimePlatform::Android;
    // Android's linker takes downloaded code from a read-only file of the app's private storage: beside the
    // cache (both under getNoBackupFilesDir()), never inside it, where the cache's own cleaning runs.
    modules::CodeModule::StoreInPrivateFiles(assets::AssetSystem::CacheRoot().parent_path() / "code");
#endif
    if (_options.builtinDir)
        _world.App().builtinFilesPath = *_options.builtinDir;
    if (_options.headless)
        _completion.emplace(_world);
    _world.CreateObject("Boot").AddComponent<Boot>();
}

HostedLauncher::~HostedLauncher() {
    _completion.reset();
    _world.SetFrontEnd(nullptr);
    // The activity belongs to the app; a Java handle kept past the engine would keep its class loader alive.
    java::AppActivity::SetCurrent(nullptr);
}

} // namespace zorvik
