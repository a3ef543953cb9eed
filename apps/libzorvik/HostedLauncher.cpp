#include "HostedLauncher.h"

#include "boot/Boot.h"
#include "boot/LauncherComponents.h"
#include "patch/server/HttpHelper.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/java/AppActivity.h"
#include "runtime/java/JniAppActivity.h"

#include <fmt/format.h>
#include <stdexcept>

namespace {

LauncherOptions Parse(const std::vector<std::string>& arguments) {
    ParsedOptions parsed = ParseLauncherOptions(arguments);
    if (!parsed.error.empty())
        throw std::invalid_argument(parsed.error);
    return parsed.options;
}

} // namespace

HostedLauncher::HostedLauncher(const std::vector<std::string>& arguments)
    : _options(Parse(arguments)), _frontEnd(_options) {
    if (!_frontEnd.Get())
        throw std::invalid_argument(_frontEnd.Error());
    if (_options.help || _options.version) {
        fmt::print("{}",
                   _options.help ? LauncherHelp() : fmt::format("zorvik-launcher {}\n", ZORVIK_APP_VERSION));
        _world.Quit(0);
        return;
    }
    if (_options.host)
        HttpHelper::HttpHost = *_options.host;
    if (_options.cacheDir)
        assets::AssetSystem::SetCacheRoot(*_options.cacheDir);
    RegisterLauncherComponents();
    java::JniAppActivity::InstallCurrent();
    _world.SetFrontEnd(_frontEnd.Get());
    _world.App().version = ZORVIK_APP_VERSION;
#if defined(__ANDROID__)
    _world.App().platform = engine::RuntimePlatform::Android;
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
