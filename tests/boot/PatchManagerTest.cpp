#include "boot/PatchManager.h"

#include "boot/LauncherComponents.h"
#include "boot/SilentHost.h"
#include "hotupdate/FsmLoadHotUpdateDll.h"
#include "patch/messages/BattleEventDefine.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/messages/SceneEventDefine.h"
#include "patch/messages/UserEventDefine.h"
#include "patch/states/FsmCheckForceUpdate.h"
#include "patch/states/FsmCheckNetwork.h"
#include "patch/states/FsmCheckVersion.h"
#include "patch/states/FsmClearCache.h"
#include "patch/states/FsmCreateDownloader.h"
#include "patch/states/FsmDownloadFiles.h"
#include "patch/states/FsmDownloadOver.h"
#include "patch/states/FsmInitialize.h"
#include "patch/states/FsmPatchDone.h"
#include "patch/states/FsmPatchPrepare.h"
#include "patch/states/FsmUpdateManifest.h"
#include "patch/states/FsmUpdateVersion.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/base/NotImplementedError.h"
#include "runtime/base/TypeName.h"
#include "runtime/tasks/Scheduler.h"
#include "support/TypeOf.h"
#include "support/World.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <typeindex>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

// One change of node seen by the machine observer: what was exited (none when the machine starts), what was
// entered, and how many nodes the machine held then.
struct Change {
    std::type_index exited;
    std::type_index entered;
    std::size_t nodeCount;
};

// No node can have the type void, so this value cannot be mistaken for a real state.
const std::type_index None = typeid(void);

// The order counts: it is compared element by element with the machine's NodeTypes().
const std::vector<std::type_index> PatchStates = {
    typeid(FsmPatchPrepare),   typeid(FsmCheckNetwork),     typeid(FsmCheckForceUpdate),
    typeid(FsmCheckVersion),   typeid(FsmInitialize),       typeid(FsmUpdateVersion),
    typeid(FsmUpdateManifest), typeid(FsmCreateDownloader), typeid(FsmDownloadFiles),
    typeid(FsmDownloadOver),   typeid(FsmLoadHotUpdateDll), typeid(FsmClearCache),
    typeid(FsmPatchDone)};

// PatchManager as Boot makes it. The states behind it do their real work; these cases look only at what
// PatchManager itself decides: the nodes, the order, and the change each user message asks for.
class PatchManagerTest : public testing::Test {
protected:
    PatchManagerTest() {
        RegisterLauncherComponents();
        assets::AssetSystem::Initialize();
        assets::AssetSystem::SetOperationSystemMaxTimeSlice(30);
        kit::StateMachine::SetObserver([this](const kit::StateMachine& machine, const kit::IStateNode* exited,
                                              const kit::IStateNode& entered) {
            changes.push_back(
                {exited ? std::type_index(typeid(*exited)) : None, typeid(entered), machine.NodeCount()});
            if (haltBefore && *haltBefore == typeid(entered))
                throw Halted{};
        });
        manager = kit::SingletonManager::CreateSingleton<PatchManager>(0);
    }
    ~PatchManagerTest() override { kit::StateMachine::SetObserver({}); }

    // The changes made within `send`.
    std::vector<Change> ChangesDuring(const std::function<void()>& send) {
        // Drops what Run or an earlier call recorded, so only changes from this send are returned.
        changes.clear();
        send();
        return changes;
    }
    // The changes made within `send` up to the first one into `state`, whose OnEnter then does not run: what
    // that state does on its own (a download, a scene load) is not PatchManager's to test.
    std::vector<Change> ChangesUpTo(std::type_index state, const std::function<void()>& send) {
        changes.clear();
        haltBefore = state;
        // This also proves that the state was reached: if the send never enters it, nothing is
        // thrown and the case fails.
        EXPECT_THROW(send(), Halted);
        // Disarmed again, or a later change into the same state would throw with nobody expecting
        // it.
        haltBefore.reset();
        return changes;
    }
    // A state that re-enters itself counts once here and once in Exits, from a single change.
    static std::size_t Entries(const std::vector<Change>& seen, std::type_index state) {
        return std::count_if(seen.begin(), seen.end(), [&](const Change& c) { return c.entered == state; });
    }
    static std::size_t Exits(const std::vector<Change>& seen, std::type_index state) {
        return std::count_if(seen.begin(), seen.end(), [&](const Change& c) { return c.exited == state; });
    }

    struct Halted {};

    boot_testing::SilentHost host;
    World world;
    std::vector<Change> changes;
    // Empty means no halt; type_index has no empty value of its own.
    std::optional<std::type_index> haltBefore;
    // Borrowed from SingletonManager. Once a case destroys the singleton, this pointer must not be
    // used.
    PatchManager* manager = nullptr;
};

TEST_F(PatchManagerTest, BeforeRunUpdateTouchesNothing) {
    // Removes what set-up logged, so the empty log expected below speaks for the manager alone.
    world.Log().Clear();
    tasks::Task<> tick = manager->OnUpdate();
    // The task must be complete as soon as the call returns, with no step in between.
    EXPECT_TRUE(tick.IsSucceeded());
    world.Step();
    world.Step();
    EXPECT_EQ(manager->Machine(), nullptr);
    EXPECT_TRUE(manager->PackageVersion().empty());
    EXPECT_EQ(manager->Downloader(), nullptr);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(world.Log().Lines().empty());
    // Listeners are added by Run, not on creation, so a message sent earlier would not reach the
    // manager.
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(UserEventDefine::UserTryInitialize)), 0u);
}

TEST_F(PatchManagerTest, RunAddsTheThirteenStatesInOrderBeforeEnteringThePrepareState) {
    manager->Run(assets::EPlayMode::HostPlayMode);
    ASSERT_NE(manager->Machine(), nullptr);
    EXPECT_EQ(manager->Machine()->NodeTypes(), PatchStates);
    EXPECT_EQ(manager->Machine()->Owner(), static_cast<IPatchContext*>(manager));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes[0].exited, None);
    EXPECT_EQ(changes[0].entered, std::type_index(typeid(FsmPatchPrepare)));
    EXPECT_EQ(changes[0].nodeCount, 13u);
    EXPECT_EQ(manager->PlayMode(), assets::EPlayMode::HostPlayMode);
    EXPECT_EQ(world.Log().Count("开启补丁更新流程..."), 1u);
    EXPECT_EQ(manager->PatchWindow, nullptr);
}

TEST_F(PatchManagerTest, SecondRunWarnsOncePerCallAndRegistersNothing) {
    manager->Run(assets::EPlayMode::HostPlayMode);
    // Kept to show that the later calls do not replace the machine.
    kit::StateMachine* machine = manager->Machine();
    // Both calls ask for a different mode than the first one, so an overwritten PlayMode would
    // show below.
    std::vector<Change> again = ChangesDuring([&] {
        manager->Run(assets::EPlayMode::OfflinePlayMode);
        manager->Run(assets::EPlayMode::EditorSimulateMode);
    });
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(world.Log().Count("补丁更新已经正在进行中!"), 2u);
    EXPECT_EQ(world.Log().Count("开启补丁更新流程..."), 1u);
    EXPECT_EQ(manager->PlayMode(), assets::EPlayMode::HostPlayMode);
    EXPECT_EQ(manager->Machine(), machine);
    // Three calls to Run must still leave one listener for each message; registering on each call
    // would leave three.
    for (std::type_index type : {std::type_index(typeid(UserEventDefine::UserTryInitialize)),
                                 std::type_index(typeid(UserEventDefine::UserBeginDownloadWebFiles)),
                                 std::type_index(typeid(UserEventDefine::UserTryUpdatePackageVersion)),
                                 std::type_index(typeid(UserEventDefine::UserTryUpdatePatchManifest)),
                                 std::type_index(typeid(UserEventDefine::UserTryDownloadWebFiles))})
        EXPECT_EQ(kit::EventBus::ListenerCount(type), 1u) << base::TypeName(type);
    // The first Run's listener must still work after the refused calls. One recorded change means
    // the message leads straight to the state, with no other state on the way.
    std::vector<Change> retry = ChangesUpTo(
        typeid(FsmCreateDownloader), [] { UserEventDefine::UserTryDownloadWebFiles::SendEventMessage(); });
    ASSERT_EQ(retry.size(), 1u);
    EXPECT_EQ(retry[0].entered, std::type_index(typeid(FsmCreateDownloader)));
}

// One row of the table: the message's name, how to send it, and the state it must lead to.
struct UserChange {
    const char* message;
    std::function<void()> send;
    std::type_index state;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UserChange. Failures then show the message name instead of raw bytes.
void PrintTo(const UserChange& c, std::ostream* out) {
    *out << c.message;
}

// WithParamInterface rather than TestWithParam, because the fixture already derives from
// testing::Test and a second Test base would not work.
class PatchManagerUserMessages : public PatchManagerTest, public testing::WithParamInterface<UserChange> {};

TEST_P(PatchManagerUserMessages, ChangeTheStateWithinTheSend) {
    manager->Run(assets::EPlayMode::HostPlayMode);
    // Read from the machine rather than assumed, as Run may already have gone past the prepare
    // state.
    kit::IStateNode* before = manager->Machine()->CurrentNode();
    std::vector<Change> seen = ChangesUpTo(GetParam().state, GetParam().send);
    // The observer halts at the target, so a single entry means that no other state was entered
    // before it.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].exited, std::type_index(typeid(*before)));
    EXPECT_EQ(seen[0].entered, GetParam().state);
}

// The last argument names each case after its message. GoogleTest needs those names to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PatchManagerUserMessages,
    testing::Values(UserChange{"UserTryInitialize",
                               [] { UserEventDefine::UserTryInitialize::SendEventMessage(); },
                               typeid(FsmInitialize)},
                    UserChange{"UserBeginDownloadWebFiles",
                               [] { UserEventDefine::UserBeginDownloadWebFiles::SendEventMessage(); },
                               typeid(FsmDownloadFiles)},
                    UserChange{"UserTryUpdatePackageVersion",
                               [] { UserEventDefine::UserTryUpdatePackageVersion::SendEventMessage(); },
                               typeid(FsmUpdateVersion)},
                    UserChange{"UserTryUpdatePatchManifest",
                               [] { UserEventDefine::UserTryUpdatePatchManifest::SendEventMessage(); },
                               typeid(FsmUpdateManifest)},
                    UserChange{"UserTryDownloadWebFiles",
                               [] { UserEventDefine::UserTryDownloadWebFiles::SendEventMessage(); },
                               typeid(FsmCreateDownloader)}),
    [](const testing::TestParamInfo<UserChange>& info) { return std::string(info.param.message); });

// Every retry relies on this: the same message while its state is current exits and re-enters it once.
TEST_F(PatchManagerTest, UserTryInitializeWhileInitializingReentersTheState) {
    manager->Run(assets::EPlayMode::HostPlayMode);
    // This first send only brings the machine into the state and lets its OnEnter run; the next
    // one is the retry under test.
    UserEventDefine::UserTryInitialize::SendEventMessage();
    ASSERT_EQ(testing_support::TypeOf(manager->Machine()->CurrentNode()),
              std::type_index(typeid(FsmInitialize)));
    // Not cut short like the table cases, so a second re-entry within the same send would be
    // recorded too.
    std::vector<Change> seen = ChangesDuring([] { UserEventDefine::UserTryInitialize::SendEventMessage(); });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].exited, std::type_index(typeid(FsmInitialize)));
    EXPECT_EQ(seen[0].entered, std::type_index(typeid(FsmInitialize)));
    // One change from the state to itself gives one exit and one entry. If the state were also
    // left for another within the send, this count would be 2.
    EXPECT_EQ(Exits(seen, typeid(FsmInitialize)), 1u);
    EXPECT_EQ(Entries(seen, typeid(FsmInitialize)), 1u);
}

TEST_F(PatchManagerTest, UnexpectedMessageClassIsNotImplementedAndNamesTheClass) {
    manager->Run(assets::EPlayMode::HostPlayMode);
    // Run's own changes are dropped, so the check at the end covers the rejected message alone.
    changes.clear();
    try {
        // Called directly, not sent through the bus, so the handler gets the message whether or
        // not a listener is registered for its class.
        manager->OnHandleEventMessage(PatchEventDefine::InitializeFailed{});
        FAIL() << "no error";
    } catch (const base::NotImplementedError& error) {
        // An exact match: the text is the class name with its enclosing scope and nothing around
        // it.
        EXPECT_STREQ(error.what(), "PatchEventDefine::InitializeFailed");
    }
    EXPECT_TRUE(changes.empty());
}

TEST_F(PatchManagerTest, SceneAndBattleMessagesDuringTheFlowChangeNothing) {
    manager->Run(assets::EPlayMode::HostPlayMode);
    kit::IStateNode* current = manager->Machine()->CurrentNode();
    // Cleared so that a warning about one of the messages below could not hide among the lines
    // from Run.
    world.Log().Clear();
    std::vector<Change> seen = ChangesDuring([] {
        SceneEventDefine::ChangeToHomeScene::SendEventMessage();
        SceneEventDefine::ChangeToBattleScene::SendEventMessage();
        BattleEventDefine::ScoreChange::SendEventMessage(10);
        BattleEventDefine::GameOver::SendEventMessage();
        BattleEventDefine::EnemyDead::SendEventMessage({}, {});
    });
    // Neither the recorded changes nor the current node may move, and nothing may be logged: the
    // manager has to ignore these messages, not reject them.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(manager->Machine()->CurrentNode(), current);
    EXPECT_TRUE(world.Log().Lines().empty());
}

TEST_F(PatchManagerTest, DestroyRemovesTheUserListeners) {
    manager->Run(assets::EPlayMode::HostPlayMode);
    // The states' suspended work goes first, as it would when the engine goes away.
    tasks::Scheduler::Main().Shutdown();
    // From here on `manager` dangles, so the checks go through Instance() and the event bus.
    kit::SingletonManager::DestroySingleton<PatchManager>();
    EXPECT_EQ(PatchManager::Instance(), nullptr);
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(UserEventDefine::UserTryInitialize)), 0u);
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(UserEventDefine::UserTryDownloadWebFiles)), 0u);
    // Sent with no manager left: a listener that stayed behind would call into the destroyed
    // object.
    std::vector<Change> seen = ChangesDuring([] { UserEventDefine::UserTryInitialize::SendEventMessage(); });
    EXPECT_TRUE(seen.empty());
}

} // namespace

} // namespace zorvik
