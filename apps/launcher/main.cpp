#include "LauncherFrontEnd.h"
#include "LauncherOptions.h"
#include "boot/Boot.h"
#include "boot/LauncherComponents.h"
#include "patch/server/HttpHelper.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

void BuildFirstScene(engine::Engine& world) {
    world.CreateObject("Boot").AddComponent<Boot>();
}

} // namespace

int main(int argc, char** argv) {
    ParsedOptions parsed = ParseLauncherOptions({argv + 1, argv + argc});
    if (!parsed.error.empty()) {
        fmt::print(stderr, "zorvik-launcher: {}\nTry 'zorvik-launcher --help'.\n", parsed.error);
        return ExitUsage;
    }
    const LauncherOptions& options = parsed.options;
    if (options.help) {
        fmt::print("{}", LauncherHelp());
        return ExitOk;
    }
    if (options.version) {
        fmt::print("zorvik-launcher {}\ndefault host: {}\n", ZORVIK_APP_VERSION, HttpHelper::HttpHost);
        return ExitOk;
    }

    if (options.host)
        HttpHelper::HttpHost = *options.host;
    LauncherFrontEnd frontEnd(options);
    if (!frontEnd.Get()) {
        fmt::print(stderr, "zorvik-launcher: {}\n", frontEnd.Error());
        return ExitUsage;
    }
    if (options.cacheDir)
        assets::AssetSystem::SetCacheRoot(*options.cacheDir);
    RegisterLauncherComponents();
    engine::Engine world;
    world.SetFrontEnd(frontEnd.Get());
    world.App().version = ZORVIK_APP_VERSION;
    BuildFirstScene(world);
    return world.Run();
}
