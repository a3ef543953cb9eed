// The whole hot-update launch over a real package: the sample game's content built and signed by the
// content tool, opened by the asset package manager from the built-in layout.
#include "ContentBuilder.h"
#include "LoadFlow.h"
#include "ModuleTesting.h"
#include "boot/PatchManager.h"
#include "hotupdate/FsmLoadHotUpdateDll.h"
#include "hotupdate/HotUpdateManager.h"
#include "patch/states/FsmClearCache.h"
#include "patch/states/FsmInitialize.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/SceneHandle.h"
#include "runtime/assets/remote/PackageRemote.h"
#include "runtime/engine/ui/UiComponents.h"
#include "support/TempFolder.h"
#include "support/TypeOf.h"
#include "support/World.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zorvik {

namespace {

namespace fs = std::filesystem;

// The game's content source with every bundle among the built-in files, so the offline mode has it all.
fs::path OfflineSource(const fs::path& root) {
    fs::path source = root / "source";
    fs::copy(GAME_CONTENT_SOURCE, source, fs::copy_options::recursive);
    std::ifstream in(source / "content.json");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Edits the JSON as plain text. The trailing comma goes with the key so the object stays
    // valid, which also means a flag written with other spacing, or as the last key, would not
    // match. The search restarts after each erase because positions have shifted.
    for (auto at = json.find("\"builtin\": false,"); at != std::string::npos;
         at = json.find("\"builtin\": false,"))
        json.erase(at, std::string("\"builtin\": false,").size());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // builder reads it.
    std::ofstream(source / "content.json") << json;
    return source;
}

class AssetPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!module_testing::BuiltInSigningKey() || std::string_view(ZORVIK_DEV_ROOT_KEY_FILE).empty())
            GTEST_SKIP() << "the build was given public keys without their private halves";
    }

    // Tests the condition before each step, so finished work costs no frame. The final call
    // separates success from running out of frames, which means the condition may be evaluated
    // again after it held and should have no side effects.
    template <typename Done> bool StepUntil(Done done, int frames = 600) {
        for (int frame = 0; frame < frames && !done(); ++frame)
            _world->Step();
        return done();
    }

    testing_support::TempFolder _folder;
    fs::path _root = _folder.Path();
    kit::StateMachine _machine{nullptr};
    std::optional<testing_support::World> _world;
};

TEST_F(AssetPackageTest, TheSignedGameLoadsFromThePackageAndShowsItsHomeScreen) {
    content::BuildOptions options;
    options.Source = OfflineSource(_root);
    options.Out = _root / "out";
    options.SecretKey = ZORVIK_MODULE_SIGNING_KEY_FILE;
    options.RootKey = ZORVIK_DEV_ROOT_KEY_FILE;
    options.ReleaseKey = ZORVIK_DEV_RELEASE_KEY_FILE;
    auto built = content::BuildContent(options);
    ASSERT_TRUE(built) << built.Error();

    _world.emplace();
    engine::RegisterUiComponents();
    _world->Engine().App().builtinFilesPath = options.Out / "builtin";
    assets::AssetSystem::SetCacheRoot(_root / "cache");
    assets::AssetSystem::SetStateRoot(_root / "state");
    assets::AssetSystem::Initialize();
    auto& package = assets::AssetSystem::CreatePackage("DefaultPackage");
    auto initialization = package.InitializeAsync(
        assets::OfflinePlayModeParameters{std::make_unique<FsmInitialize::GameDecryptionServices>()});
    ASSERT_TRUE(StepUntil([&] { return initialization->IsDone(); }));
    ASSERT_EQ(initialization->Status(), assets::EOperationStatus::Succeed) << initialization->Error();
    kit::SingletonManager::CreateSingleton<PatchManager>()->SetPackageVersion(package.GetPackageVersion());
    // The manifest update checks the built-in release, which the module loader then holds each module to.
    auto update = assets::UpdatePackageManifestAsync(package, package.GetPackageVersion());
    ASSERT_TRUE(StepUntil([&] { return update->IsDone(); }));
    ASSERT_EQ(update->Status(), assets::EOperationStatus::Succeed) << update->Error();

    _machine.AddNode<FsmLoadHotUpdateDll>();
    _machine.AddNode<FsmClearCache>();
    _machine.Run<FsmLoadHotUpdateDll>();
    ASSERT_TRUE(
        StepUntil([&] { return testing_support::TypeOf(_machine.CurrentNode()) == typeid(FsmClearCache); }));
    for (const char* library : {"base", "tasks", "engine", "kit", "assets"})
        EXPECT_TRUE(_world->Log().Contains(fmt::format(
            "LoadMetadataForAOTAssembly:Metadata/zorvik_{}.meta.json. mode:SuperSet ret:OK", library)))
            << library;
    EXPECT_TRUE(_world->Log().Contains("加载热更新Dll:HotUpdate/Game.so"));
    EXPECT_TRUE(HotUpdateManager::Instance()->HotUpdateAssemblies.contains("HotUpdate/Game.so"));

    auto scene = package.LoadSceneAsync("HomeScene");
    ASSERT_TRUE(StepUntil([&] { return scene->IsDone(); }));
    ASSERT_EQ(scene->Status(), assets::EOperationStatus::Succeed) << scene->Error();
    ASSERT_TRUE(StepUntil([&] { return _world->Engine().Find("HotUpdateLuncher") != nullptr; }));
    engine::GameObject& home = *_world->Engine().Find("HotUpdateLuncher");
    EXPECT_EQ(hotupdate_testing::TextAt(home, "txt_resource_version"), "Resource version: 1.1.7");
    EXPECT_EQ(hotupdate_testing::TextAt(home, "txt_package_version"),
              "Package version: " + built->PackageVersion);
    EXPECT_TRUE(_world->Log().Contains("加载热更新预制体完成"));
}

} // namespace

} // namespace zorvik
