#include "HeadlessCompletion.h"
#include "LauncherFrontEnd.h"
#include "LauncherOptions.h"
#include "ProgramFiles.h"
#include "boot/Boot.h"
#include "boot/LauncherComponents.h"
#include "patch/server/HttpHelper.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/lifetime/Runtime.h"
#include "runtime/web/ExtraCaCertificates.h"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <optional>

namespace zorvik {

namespace {

// Beside the program, where a packaged app keeps its built-in files, else where an installed tree has them.
std::filesystem::path DefaultBuiltinFolder() {
    return cli::FirstBesideProgram({"builtin", "../share/zorvik/builtin"});
}

void BuildFirstScene(engine::Engine& world) {
    world.CreateObject("Boot").AddComponent<Boot>();
}

} // namespace

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
    LauncherOptions options;
    auto line = LauncherCommandLine(options);
    if (auto done = line->Parse(argc, argv))
        return *done;
    if (auto logging = options.log.Apply(); !logging.Ok()) {
        fmt::print(stderr, "zorvik-launcher: {}\n", logging.Error());
        return ExitUsage;
    }

    if (options.host)
        HttpHelper::HttpHost = *options.host;
    if (options.caFile)
        if (auto loaded = web::ExtraCaCertificates::Load(*options.caFile); !loaded) {
            fmt::print(stderr, "zorvik-launcher: {}\n", loaded.Error());
            return ExitUsage;
        }
    LauncherFrontEnd frontEnd(options, LauncherFrontEnd::Signals::OwnedByProgram);
    if (!frontEnd.Get()) {
        fmt::print(stderr, "zorvik-launcher: {}\n", frontEnd.Error());
        return ExitUsage;
    }
    if (options.cacheDir)
        assets::AssetSystem::SetCacheRoot(*options.cacheDir);
    if (options.stateDir)
        assets::AssetSystem::SetStateRoot(*options.stateDir);
    RegisterLauncherComponents();
    lifetime::Runtime runtime;
    engine::Engine& world = runtime.Engine();
    world.SetFrontEnd(frontEnd.Get());
    world.App().version = ZORVIK_APP_VERSION;
    world.App().builtinFilesPath =
        options.builtinDir ? std::filesystem::path(*options.builtinDir) : DefaultBuiltinFolder();
    std::optional<HeadlessCompletion> completion;
    if (options.headless)
        completion.emplace(world);
    BuildFirstScene(world);
    return world.Run();
}
