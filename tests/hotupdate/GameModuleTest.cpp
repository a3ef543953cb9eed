// The sample game's module as the launcher loads it: from the patch content, signed, into a host that
// provides the runtime.
#include "LoadFlow.h"
#include "boot/PatchManager.h"
#include "hotupdate/HotUpdateGameManager.h"
#include "patch/server/PublicData.h"
#include "runtime/engine/ui/UiComponents.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

// The string is built from an iterator pair, so it keeps the full length of the file even if the
// bytes hold a zero.
std::string ReadText(const char* path) {
    auto bytes = module_testing::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

TEST(GameModuleTest, HomeSceneStartsTheGameWhoseHomeScreenShowsTheVersionsAndQuitsOnEscape) {
    auto key = module_testing::BuiltInSigningKey();
    if (!key)
        GTEST_SKIP() << "the build was given a public key without its private half";
    engine::RegisterUiComponents();
    hotupdate_testing::LoadFlow flow(*key);
    // The location given here is the same text that AOTDLLList names below, just as
    // HotUpdateDLLList names the module's location. Change both strings together.
    flow.AddSigned("meta/engine.json",
                   module_testing::ReadFile(std::string(METADATA_IMAGE_DIR) + "/zorvik_engine.meta.json"));
    flow.AddSigned("HotUpdate/Game.so", module_testing::ReadFile(GAME_MODULE));
    flow.AddList("AOTDLLList", {"meta/engine.json"});
    flow.AddList("HotUpdateDLLList", {"HotUpdate/Game.so"});
    auto entry = engine::ParseTemplate("HotUpdateLuncher", ReadText(GAME_ENTRY_TEMPLATE));
    ASSERT_TRUE(entry) << entry.Error();
    flow.Package().AddTemplate(entry.Value());
    // Both versions are set before the scene loads because the labels checked below show them.
    // 1.2.0 differs from the value the program starts with, so the resource label cannot pass on
    // an unchanged default.
    kit::SingletonManager::CreateSingleton<PatchManager>()->SetPackageVersion("2026-12-23-01");
    const std::string builtInVersion = PublicData::Version;
    PublicData::Version = "1.2.0";

    flow.Run();
    ASSERT_TRUE(flow.ReachedClearCache());
    auto scene = engine::ParseScene("HomeScene", ReadText(GAME_HOME_SCENE));
    ASSERT_TRUE(scene) << scene.Error();
    ASSERT_TRUE(flow.World().Engine().LoadScene(scene.Value()));
    flow.World().StepFor(0.5);

    // The test does not create this singleton itself, so an instance here comes from what the flow
    // and the scene started.
    ASSERT_NE(HotUpdateGameManager::Instance(), nullptr);
    engine::GameObject* home = flow.World().Engine().Find("HotUpdateLuncher");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(hotupdate_testing::TextAt(*home, "txt_resource_version"), "Resource version: 1.2.0");
    EXPECT_EQ(hotupdate_testing::TextAt(*home, "txt_package_version"), "Package version: 2026-12-23-01");
    EXPECT_FALSE(flow.World().Engine().App().quitRequested);

    // quitRequested was checked to be false just above, so the key press and the single frame
    // after it are what turn it true.
    flow.World().Engine().Input().Press(engine::Key::Escape);
    flow.World().Step();
    EXPECT_TRUE(flow.World().Engine().App().quitRequested);
    EXPECT_EQ(flow.World().Engine().App().exitCode, 0);
    PublicData::Version = builtInVersion;
}

} // namespace

} // namespace zorvik
