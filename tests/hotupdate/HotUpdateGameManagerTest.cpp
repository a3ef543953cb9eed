/*
 * Drives the game manager against a package held in memory and checks how it creates the entry
 * object and reacts to scene events. The fixture registers a template that takes three frames to
 * load, and Start() runs the manager without stepping a frame. A test then sends events, steps the
 * world and compares load requests, live entry objects and log lines. Requests can be counted
 * right after Run or an event, but entry objects only after enough frames have passed.
 */
#include "hotupdate/HotUpdateGameManager.h"

#include "FakePackage.h"
#include "hotupdate/FsmLunchHotUpdate.h"
#include "patch/messages/SceneEventDefine.h"
#include "runtime/kit/ObjectPoolService.h"
#include "support/TypeOf.h"
#include "support/World.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using base::Level;
using Line = testing_support::LogRecorder::Line;

class HotUpdateGameManagerTest : public ::testing::Test {
protected:
    // The three-frame delay separates the request from the creation of the object, so tests can
    // look at the state between the two.
    HotUpdateGameManagerTest() {
        engine::Template entry{"HotUpdateLuncher", {}};
        entry.root.name = "HotUpdateLuncher";
        _package.AddTemplate(entry);
        _package.SetLoadFrames(3);
    }

    // No frame is stepped here, so on return the entry template has been requested but its object
    // does not exist yet.
    HotUpdateGameManager& Start() {
        auto* manager = kit::SingletonManager::CreateSingleton<HotUpdateGameManager>();
        manager->Run();
        return *manager;
    }

    // Entry objects kept across scene changes.
    std::size_t EntryCount() {
        // Only roots of the survivor scene are counted, so an entry object left in an ordinary
        // scene would be missed. Each comparison adds 0 or 1, and a destroyed root that is still
        // listed adds 0.
        auto& survivors = _world.Engine().SurvivorScene();
        std::size_t count = 0;
        for (std::size_t i = 0; i < survivors.RootCount(); ++i)
            count += survivors.Root(i).Name() == "HotUpdateLuncher" && !survivors.Root(i).IsDestroyed();
        return count;
    }

    std::size_t LoadRequests() {
        // Counts loads that were asked for, whether or not they have finished or succeeded.
        return std::count(_package.Requests().begin(), _package.Requests().end(), "HotUpdateLuncher");
    }

    // The package is declared before the world, so it is built first and still exists while the
    // world is torn down.
    hotupdate_testing::FakePackage _package;
    testing_support::World _world;
};

TEST_F(HotUpdateGameManagerTest, RunCreatesOneEntryObjectThatSurvivesSceneChanges) {
    HotUpdateGameManager& manager = Start();
    EXPECT_TRUE(kit::ObjectPoolService::IsInitialized());
    ASSERT_NE(manager.Machine(), nullptr);
    EXPECT_EQ(testing_support::TypeOf(manager.Machine()->CurrentNode()), typeid(FsmLunchHotUpdate))
        << "before Run returned";
    EXPECT_EQ(LoadRequests(), 1u);
    // No frame has passed since the request, so the three-frame load cannot have finished.
    EXPECT_EQ(EntryCount(), 0u);

    _world.StepFor(0.5);
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_EQ(_world.Log().Lines(),
              (std::vector<Line>{{Level::Info, "开启游戏流程..."}, {Level::Info, "加载热更新预制体完成"}}));
    EXPECT_EQ(_package.UnloadCount(), 1);
    // The new scene is empty, so an entry count that stays at 1 shows the object was kept and not
    // created again.
    ASSERT_TRUE(_world.Engine().LoadScene({"Next", {}}));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(HotUpdateGameManagerTest, ASecondRunOnlyWarns) {
    HotUpdateGameManager& manager = Start();
    // The pointer is kept to show that the second Run leaves the first machine in place.
    kit::StateMachine* machine = manager.Machine();
    _world.Log().Clear();

    manager.Run();
    EXPECT_EQ(_world.Log().Lines(), (std::vector<Line>{{Level::Warning, "补丁更新已经正在进行中!"}}));
    EXPECT_EQ(manager.Machine(), machine);
    EXPECT_EQ(machine->NodeCount(), 2u);
    // One listener per event matters: with two, a single return home would request the template
    // twice.
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(SceneEventDefine::ChangeToHomeScene)), 1u);
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(SceneEventDefine::ChangeToBattleScene)), 1u);
    _world.StepFor(0.5);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(HotUpdateGameManagerTest, ChangeToBattleSceneChangesNothing) {
    HotUpdateGameManager& manager = Start();
    _world.StepFor(0.5);
    _world.Log().Clear();
    int changes = 0;
    // The observer is shared by all state machines and refers to the local counter, so it is
    // removed before the test ends.
    kit::StateMachine::SetObserver(
        [&](const kit::StateMachine&, const kit::IStateNode*, const kit::IStateNode&) { ++changes; });

    SceneEventDefine::ChangeToBattleScene::SendEventMessage();
    _world.StepFor(0.5);
    kit::StateMachine::SetObserver({});
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(_world.Log().Lines().empty());
    // The one request is the one made by Start(); the battle event adds none.
    EXPECT_EQ(LoadRequests(), 1u);
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_EQ(testing_support::TypeOf(manager.Machine()->CurrentNode()), typeid(FsmLunchHotUpdate));
}

TEST_F(HotUpdateGameManagerTest, TwoReturnsHomeLeaveThreeEntryObjects) {
    Start();
    _world.StepFor(0.5);
    // Earlier entry objects are not removed. The first event raises the requests from 1 to 2 at
    // once and the objects to 2 after the frames; the second event takes both to 3.
    for (std::size_t entries : {2u, 3u}) {
        SceneEventDefine::ChangeToHomeScene::SendEventMessage();
        EXPECT_EQ(LoadRequests(), entries);
        _world.StepFor(0.5);
        EXPECT_EQ(EntryCount(), entries);
    }
    EXPECT_EQ(_world.Log().Count("加载热更新预制体完成"), 3u);
    EXPECT_EQ(_package.UnloadCount(), 3);
}

TEST_F(HotUpdateGameManagerTest, AReturnHomeDuringALoadDoesNotCancelIt) {
    Start();
    _world.StepFor(0.5);
    SceneEventDefine::ChangeToHomeScene::SendEventMessage();
    // This one frame puts the first load ahead of the second. Two more frames give the first its
    // three while the second has had only two, so the count goes from 1 to 2 before it reaches 3.
    _world.Step();
    SceneEventDefine::ChangeToHomeScene::SendEventMessage();
    EXPECT_EQ(LoadRequests(), 3u);
    EXPECT_EQ(EntryCount(), 1u) << "both loads are still under way";

    _world.Step();
    _world.Step();
    EXPECT_EQ(EntryCount(), 2u) << "the earlier load ends first";
    _world.StepFor(0.5);
    EXPECT_EQ(EntryCount(), 3u);
    EXPECT_EQ(_world.Log().Count("加载热更新预制体完成"), 3u);
}

TEST_F(HotUpdateGameManagerTest, ChangeToHomeSceneBeforeRunDoesNothing) {
    // The singleton is created but not run, which leaves the event without effect: no request and
    // no log line.
    kit::SingletonManager::CreateSingleton<HotUpdateGameManager>();
    SceneEventDefine::ChangeToHomeScene::SendEventMessage();
    _world.StepFor(0.5);
    EXPECT_TRUE(_package.Requests().empty());
    EXPECT_TRUE(_world.Log().Lines().empty());
}

TEST_F(HotUpdateGameManagerTest, AnEntryTemplateThatFailsToLoadCreatesNothingAndIsTriedAgain) {
    // This package has no templates, and being created after the fixture's one it is the one that
    // receives the requests. The load therefore fails, yet it is still followed by one unload.
    hotupdate_testing::FakePackage empty;
    Start();
    _world.StepFor(0.5);
    EXPECT_EQ(EntryCount(), 0u);
    EXPECT_EQ(_world.Log().Lines(), (std::vector<Line>{{Level::Info, "开启游戏流程..."}}));
    EXPECT_EQ(empty.UnloadCount(), 1);

    SceneEventDefine::ChangeToHomeScene::SendEventMessage();
    _world.StepFor(0.5);
    // Both requests are listed, so the failed first load does not stop a later return home from
    // asking again.
    EXPECT_EQ(empty.Requests(), (std::vector<std::string>{"HotUpdateLuncher", "HotUpdateLuncher"}));
}

} // namespace

} // namespace zorvik
