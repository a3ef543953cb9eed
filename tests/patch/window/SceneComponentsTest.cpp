#include "patch/window/BhvApplicationQuit.h"
#include "patch/window/BhvBackgroundScroller.h"
#include "patch/window/PatchWindowComponents.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/engine/Template.h"
#include "support/World.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

engine::GameObject& LoadOne(testing_support::World& world, std::string_view json) {
    RegisterPatchWindowComponents();
    auto scene = engine::ParseScene("LauncherScene", json);
    EXPECT_TRUE(scene.Ok()) << scene.Error();
    auto loaded = world.Engine().LoadScene(scene.Value());
    EXPECT_TRUE(loaded.Ok()) << loaded.Error();
    return *world.Engine().Find(scene.Value().objects.front().name);
}

TEST(BhvBackgroundScroller, MovesForwardAndWrapsEveryTile) {
    testing_support::World world;
    engine::GameObject& ground = LoadOne(world, R"({"format": 1, "objects": [{"name": "Ground",
        "position": [1, 2, 3],
        "components": [{"type": "BhvBackgroundScroller", "fields": {"ScrollSpeed": 2, "TileSizeZ": 10}}]}]})");

    world.StepFor(2.0, 0.25);
    EXPECT_NEAR(ground.WorldPosition().z, 3 + 4, 1e-4);
    EXPECT_EQ(ground.WorldPosition().x, 1);
    EXPECT_EQ(ground.WorldPosition().y, 2);

    // Time adds up across StepFor calls: 2 s and then 4 s at speed 2 make 12 units, and a tile of
    // 10 leaves 2 of them.
    world.StepFor(4.0, 0.25);
    EXPECT_NEAR(ground.WorldPosition().z, 3 + 2, 1e-4) << "12 units of travel wrap to 2 past the start";
}

TEST(BhvBackgroundScroller, FollowsGameTimeAndStaysPutWithoutATile) {
    testing_support::World world;
    engine::GameObject& ground = LoadOne(world, R"({"format": 1, "objects": [{"name": "Ground",
        "components": [{"type": "BhvBackgroundScroller", "fields": {"ScrollSpeed": 2, "TileSizeZ": 10}}]},
        {"name": "Flat", "components": [{"type": "BhvBackgroundScroller", "fields": {"ScrollSpeed": 2}}]}]})");
    engine::GameObject& flat = *world.Engine().Find("Flat");
    world.StepFor(1.0, 0.25);
    // The first second has moved Ground to z = 2; at time scale 0 the next five seconds must add
    // nothing to it.
    world.Engine().SetTimeScale(0);
    world.StepFor(5.0, 0.25);
    EXPECT_NEAR(ground.WorldPosition().z, 2, 1e-4) << "paused game time stops the scroll";
    EXPECT_EQ(flat.WorldPosition(), (engine::Vector3{0, 0, 0}));
}

TEST(BhvApplicationQuit, SurvivesSceneChangesAndShutsTheAssetSystemDownOnQuit) {
    testing_support::World world;
    engine::GameObject& keeper = LoadOne(
        world,
        R"({"format": 1, "objects": [{"name": "App", "components": [{"type": "BhvApplicationQuit"}]}]})");
    EXPECT_EQ(keeper.OwnerScene(), &world.Engine().SurvivorScene());

    assets::AssetSystem::Initialize();
    ASSERT_TRUE(assets::AssetSystem::IsInitialized());
    // Quit comes before Run, so Run finds the request waiting and returns 0 instead of looping on.
    world.Engine().Quit();
    EXPECT_EQ(world.Engine().Run(), 0);
    EXPECT_FALSE(assets::AssetSystem::IsInitialized());
}

} // namespace

} // namespace zorvik
