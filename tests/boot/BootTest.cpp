#include "boot/Boot.h"

#include "boot/LauncherComponents.h"
#include "boot/PatchManager.h"
#include "boot/SilentHost.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/kit/EventBus.h"
#include "runtime/kit/SingletonManager.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <string>

namespace zorvik {

namespace {

using testing_support::World;

// A first scene with Boot on its first object, whatever run mode the scene gives it.
std::string FirstScene(int playMode) {
    // FirstScene(2) yields "PlayMode": 2 followed by the brackets that close fields, component,
    // object and scene.
    return R"({"format": 1, "objects": [{"name": "Boot", "components": [{"type": "Boot", "fields": {"PlayMode": )" +
           std::to_string(playMode) + "}}]}]}";
}

class BootTest : public testing::TestWithParam<int> {
protected:
    BootTest() {
        RegisterLauncherComponents();
        auto scene = engine::ParseScene("Launcher", FirstScene(GetParam()));
        EXPECT_TRUE(scene) << scene.Error();
        auto loaded = world.Engine().LoadScene(scene.Value());
        EXPECT_TRUE(loaded) << loaded.Error();
    }
    Boot& TheBoot() { return *world.Engine().Find("Boot")->GetComponent<Boot>(); }

    boot_testing::SilentHost host;
    World world;
};

TEST_P(BootTest, CreationFixesHostModeAndTheFramePacing) {
    EXPECT_EQ(TheBoot().PlayMode, assets::EPlayMode::HostPlayMode);
    const auto& lines = world.Log().Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              (testing_support::LogRecorder::Line{base::Level::Info, "资源系统运行模式：HostPlayMode"}));
    EXPECT_EQ(world.Engine().App().targetFrameRate, 60);
    EXPECT_TRUE(world.Engine().App().runInBackground);
    // Creation alone must not make the manager; that waits for the first step.
    EXPECT_EQ(PatchManager::Instance(), nullptr);
}

// Starting brings up the services and runs the patch flow in host mode; what the first states then do is
// theirs to test.
TEST_P(BootTest, StartBringsUpTheServicesAndRunsThePatchFlowInHostMode) {
    world.Step();
    EXPECT_TRUE(kit::EventBus::IsInitialized());
    EXPECT_TRUE(kit::SingletonManager::IsInitialized());
    EXPECT_TRUE(assets::AssetSystem::IsInitialized());
    EXPECT_EQ(assets::AssetSystem::OperationSystemMaxTimeSlice(), 30);
    ASSERT_NE(PatchManager::Instance(), nullptr);
    EXPECT_TRUE(kit::SingletonManager::Contains(typeid(PatchManager)));
    EXPECT_EQ(PatchManager::Instance()->PlayMode(), assets::EPlayMode::HostPlayMode);
    ASSERT_NE(PatchManager::Instance()->Machine(), nullptr);
    EXPECT_EQ(PatchManager::Instance()->Machine()->NodeCount(), 13u);
    EXPECT_EQ(world.Log().Count("开启补丁更新流程..."), 1u);
    // No warning about a running flow means that Boot ran the manager just once.
    EXPECT_EQ(world.Log().Count("补丁更新已经正在进行中!"), 0u);
}

INSTANTIATE_TEST_SUITE_P(SceneModes, BootTest, testing::Values(0, 1, 2));

} // namespace

} // namespace zorvik
