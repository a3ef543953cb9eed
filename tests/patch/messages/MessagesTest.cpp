/*
 * Checks that each event message reaches the listeners of its own class, with its fields intact,
 * through the static SendEventMessage calls. A recorder registers for a set of message classes,
 * the test sends, and the recorder is then asked which types arrived or for the messages
 * themselves. One parameterised test covers the routing of all the classes listed here, and the
 * later tests cover field values, missing listeners and listener errors. Delivery happens inside
 * the send call, so the tests step no frames.
 */
#include "patch/messages/BattleEventDefine.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/messages/SceneEventDefine.h"
#include "patch/messages/UserEventDefine.h"
#include "support/World.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeindex>

namespace zorvik {

namespace {

using testing_support::MessageRecorder;
using testing_support::World;
using Patch = PatchEventDefine;
using User = UserEventDefine;
using Scene = SceneEventDefine;
using Battle = BattleEventDefine;

// Listens for every message class there is.
MessageRecorder RecordEverything() {
    // The list holds 22 classes, the same ones as the cases given to EverySend. A new message
    // class has to be added in both places, because one missing here would go unnoticed when it is
    // sent by mistake.
    return MessageRecorder::For<
        Patch::InitializeFailed, Patch::PatchStatesChange, Patch::FoundUpdateFiles,
        Patch::DownloadProgressUpdate, Patch::NeedVersionFoceUpdate, Patch::PackageVersionUpdateFailed,
        Patch::PatchManifestUpdateFailed, Patch::WebFileDownloadFailed, User::UserTryInitialize,
        User::UserBeginDownloadWebFiles, User::UserTryUpdatePackageVersion, User::UserTryUpdatePatchManifest,
        User::UserTryDownloadWebFiles, Scene::ChangeToHomeScene, Scene::ChangeToBattleScene,
        Battle::ScoreChange, Battle::GameOver, Battle::EnemyDead, Battle::PlayerDead,
        Battle::AsteroidExplosion, Battle::EnemyFireBullet, Battle::PlayerFireBullet>();
}

// One row of the routing test: the send is stored as a function so that it runs inside the test,
// after the recorder has started listening. The type index can be compared by value, which a bare
// typeid result stored in a vector could not offer.
struct SendCase {
    const char* name;
    std::function<void()> send;
    std::type_index type;
};

// GoogleTest finds this function through the type's namespace and uses it in its output; without
// it the parameter would be printed as raw bytes.
void PrintTo(const SendCase& c, std::ostream* out) {
    *out << c.name;
}

// The three components differ, so a message that mixed up two axes would not compare equal.
const engine::Vector3 Where{1, 2, 3};
// This is not a unit rotation: its squared length is 0.25 + 0.25 = 0.5. A message that normalised
// it would carry other values than the ones given.
const engine::Quaternion Facing{0, 0.5f, 0, 0.5f};

class EverySend : public testing::TestWithParam<SendCase> {};

// Delivery is by exact class: each send reaches the listeners of its own class and of no other.
TEST_P(EverySend, DeliversExactlyOneMessageOfItsOwnClass) {
    // The world is made before the recorder and so outlives it, which holds for the recorders and
    // event groups in the tests below as well.
    World world;
    MessageRecorder recorder = RecordEverything();
    GetParam().send();
    // Comparing the whole list covers three mistakes at once: no delivery, a second delivery, and
    // a delivery to a listener of some other class.
    EXPECT_EQ(recorder.Types(), std::vector<std::type_index>{GetParam().type});
}

// Each case pairs a send with the type it should produce. The arguments only need to compile,
// since this test looks at types alone. The last lambda names each test after its message class,
// so these names must be unique and made of characters GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(
    Messages, EverySend,
    testing::Values(
        SendCase{"InitializeFailed", [] { Patch::InitializeFailed::SendEventMessage(); },
                 typeid(Patch::InitializeFailed)},
        SendCase{"PatchStatesChange", [] { Patch::PatchStatesChange::SendEventMessage("x"); },
                 typeid(Patch::PatchStatesChange)},
        SendCase{"FoundUpdateFiles", [] { Patch::FoundUpdateFiles::SendEventMessage(1, 2); },
                 typeid(Patch::FoundUpdateFiles)},
        SendCase{"DownloadProgressUpdate",
                 [] { Patch::DownloadProgressUpdate::SendEventMessage(1, 2, 3, 4); },
                 typeid(Patch::DownloadProgressUpdate)},
        SendCase{"NeedVersionFoceUpdate", [] { Patch::NeedVersionFoceUpdate::SendEventMessage(); },
                 typeid(Patch::NeedVersionFoceUpdate)},
        SendCase{"PackageVersionUpdateFailed", [] { Patch::PackageVersionUpdateFailed::SendEventMessage(); },
                 typeid(Patch::PackageVersionUpdateFailed)},
        SendCase{"PatchManifestUpdateFailed", [] { Patch::PatchManifestUpdateFailed::SendEventMessage(); },
                 typeid(Patch::PatchManifestUpdateFailed)},
        SendCase{"WebFileDownloadFailed", [] { Patch::WebFileDownloadFailed::SendEventMessage("a", "b"); },
                 typeid(Patch::WebFileDownloadFailed)},
        SendCase{"UserTryInitialize", [] { User::UserTryInitialize::SendEventMessage(); },
                 typeid(User::UserTryInitialize)},
        SendCase{"UserBeginDownloadWebFiles", [] { User::UserBeginDownloadWebFiles::SendEventMessage(); },
                 typeid(User::UserBeginDownloadWebFiles)},
        SendCase{"UserTryUpdatePackageVersion", [] { User::UserTryUpdatePackageVersion::SendEventMessage(); },
                 typeid(User::UserTryUpdatePackageVersion)},
        SendCase{"UserTryUpdatePatchManifest", [] { User::UserTryUpdatePatchManifest::SendEventMessage(); },
                 typeid(User::UserTryUpdatePatchManifest)},
        SendCase{"UserTryDownloadWebFiles", [] { User::UserTryDownloadWebFiles::SendEventMessage(); },
                 typeid(User::UserTryDownloadWebFiles)},
        SendCase{"ChangeToHomeScene", [] { Scene::ChangeToHomeScene::SendEventMessage(); },
                 typeid(Scene::ChangeToHomeScene)},
        SendCase{"ChangeToBattleScene", [] { Scene::ChangeToBattleScene::SendEventMessage(); },
                 typeid(Scene::ChangeToBattleScene)},
        SendCase{"ScoreChange", [] { Battle::ScoreChange::SendEventMessage(9); },
                 typeid(Battle::ScoreChange)},
        SendCase{"GameOver", [] { Battle::GameOver::SendEventMessage(); }, typeid(Battle::GameOver)},
        SendCase{"EnemyDead", [] { Battle::EnemyDead::SendEventMessage(Where, Facing); },
                 typeid(Battle::EnemyDead)},
        SendCase{"PlayerDead", [] { Battle::PlayerDead::SendEventMessage(Where, Facing); },
                 typeid(Battle::PlayerDead)},
        SendCase{"AsteroidExplosion", [] { Battle::AsteroidExplosion::SendEventMessage(Where, Facing); },
                 typeid(Battle::AsteroidExplosion)},
        SendCase{"EnemyFireBullet", [] { Battle::EnemyFireBullet::SendEventMessage(Where, Facing); },
                 typeid(Battle::EnemyFireBullet)},
        SendCase{"PlayerFireBullet", [] { Battle::PlayerFireBullet::SendEventMessage(Where, Facing); },
                 typeid(Battle::PlayerFireBullet)}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST(PatchEventDefine, ListenerForInitializeFailedHearsNoOtherClass) {
    World world;
    MessageRecorder recorder = MessageRecorder::For<Patch::InitializeFailed>();
    // Two of these are failure messages from the same group as InitializeFailed and one is the
    // user's retry, the classes most easily confused with it.
    Patch::PatchManifestUpdateFailed::SendEventMessage();
    Patch::PackageVersionUpdateFailed::SendEventMessage();
    Patch::NeedVersionFoceUpdate::SendEventMessage();
    User::UserTryInitialize::SendEventMessage();
    EXPECT_TRUE(recorder.Types().empty());
    // The matching send comes last to show that the recorder was listening all along, so the empty
    // list above was not caused by a missing registration.
    Patch::InitializeFailed::SendEventMessage();
    EXPECT_EQ(recorder.Count<Patch::InitializeFailed>(), 1u);
}

// Each send makes a new object; what a listener kept from the first is untouched by the second.
TEST(PatchEventDefine, TwoSendsDeliverTwoObjects) {
    World world;
    std::vector<const Patch::PatchStatesChange*> delivered;
    std::vector<std::string> kept;
    kit::EventGroup group;
    group.AddListener<Patch::PatchStatesChange>([&](const kit::IEventMessage& message) {
        // The cast is valid because the listener is registered for exactly this class and delivery
        // is by exact class.
        const auto& change = static_cast<const Patch::PatchStatesChange&>(message);
        delivered.push_back(&change);
        // The text is copied here, so it does not depend on how long the message object lives.
        kept.push_back(change.Tips);
    });
    MessageRecorder recorder = MessageRecorder::For<Patch::PatchStatesChange>();
    Patch::PatchStatesChange::SendEventMessage("初始化资源包！");
    Patch::PatchStatesChange::SendEventMessage("开始下载补丁文件！");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept, (std::vector<std::string>{"初始化资源包！", "开始下载补丁文件！"}));
    // The recorder listens beside the hand-written listener, which shows that two listeners of one
    // class both get each message, in the order sent.
    auto all = recorder.All<Patch::PatchStatesChange>();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Tips, "初始化资源包！");
    EXPECT_EQ(all[1].Tips, "开始下载补丁文件！");
}

TEST(PatchEventDefine, ByteCountsAbove4GiBAreCarriedWhole) {
    World world;
    MessageRecorder recorder = MessageRecorder::For<Patch::DownloadProgressUpdate, Patch::FoundUpdateFiles>();
    // 5 << 30 is 5368709120, which does not fit in 32 bits. The LL suffix makes the shift itself
    // run in 64 bits.
    constexpr std::int64_t FiveGiB = 5LL << 30;
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    // Cut to 32 bits, 5 GiB + 7 would become 1073741831 and 4 GiB + 1 would become 1, so any
    // narrowing on the way shows up. The four values also differ from each other, which exposes
    // swapped arguments.
    Patch::DownloadProgressUpdate::SendEventMessage(1200, 37, FiveGiB + 7, (4LL << 30) + 1);
    // The count is a 32-bit field and the size a 64-bit one, so each is tested at the upper limit
    // of its own type.
    Patch::FoundUpdateFiles::SendEventMessage(std::numeric_limits<std::int32_t>::max(), Max);
    auto progress = recorder.All<Patch::DownloadProgressUpdate>();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].TotalDownloadCount, 1200);
    EXPECT_EQ(progress[0].CurrentDownloadCount, 37);
    EXPECT_EQ(progress[0].TotalDownloadSizeBytes, FiveGiB + 7);
    EXPECT_EQ(progress[0].CurrentDownloadSizeBytes, (4LL << 30) + 1);
    auto found = recorder.All<Patch::FoundUpdateFiles>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].TotalCount, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(found[0].TotalSizeBytes, Max);
}

TEST(PatchEventDefine, FieldsArriveInTheOrderOfTheArguments) {
    World world;
    MessageRecorder recorder = MessageRecorder::For<Patch::WebFileDownloadFailed, Patch::PatchStatesChange>();
    // Both parameters are strings, so the compiler would not notice if they were swapped; only the
    // values can show it.
    Patch::WebFileDownloadFailed::SendEventMessage("ui_patch_3f2a.bundle", "HTTP 404");
    // An empty tip is still sent as a message, with its text left empty.
    Patch::PatchStatesChange::SendEventMessage("");
    auto failed = recorder.All<Patch::WebFileDownloadFailed>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].FileName, "ui_patch_3f2a.bundle");
    EXPECT_EQ(failed[0].Error, "HTTP 404");
    EXPECT_EQ(recorder.All<Patch::PatchStatesChange>().at(0).Tips, "");
}

TEST(BattleEventDefine, CarriesScoresPositionsAndRotations) {
    World world;
    MessageRecorder recorder =
        MessageRecorder::For<Battle::ScoreChange, Battle::EnemyDead, Battle::PlayerFireBullet>();
    // A negative score shows that the value is neither clamped to zero nor treated as unsigned.
    Battle::ScoreChange::SendEventMessage(-5);
    Battle::EnemyDead::SendEventMessage(Where, Facing);
    // The empty braces give a default rotation, which is compared below with another default one.
    // The position has a negative and a zero component, unlike the shared constant.
    Battle::PlayerFireBullet::SendEventMessage({-1, 0, 7}, {});
    EXPECT_EQ(recorder.All<Battle::ScoreChange>().at(0).CurrentScores, -5);
    EXPECT_EQ(recorder.All<Battle::EnemyDead>().at(0).Position, Where);
    EXPECT_EQ(recorder.All<Battle::EnemyDead>().at(0).Rotation, Facing);
    EXPECT_EQ(recorder.All<Battle::PlayerFireBullet>().at(0).Position, (engine::Vector3{-1, 0, 7}));
    // at(0) throws if nothing was recorded, so a lost message fails the test instead of reading
    // past the end.
    EXPECT_EQ(recorder.All<Battle::PlayerFireBullet>().at(0).Rotation, engine::Quaternion{});
}

TEST(Messages, SendingWithoutListenersIsNoError) {
    World world;
    // No recorder is created in this test, so nothing in it listens to either message.
    EXPECT_NO_THROW(Patch::FoundUpdateFiles::SendEventMessage(3, 300));
    EXPECT_NO_THROW(Scene::ChangeToHomeScene::SendEventMessage());
    // The log is checked too, because a send without listeners should not leave a warning behind.
    EXPECT_TRUE(world.Log().Lines().empty());
}

TEST(Messages, ListenerErrorReachesTheSender) {
    World world;
    kit::EventGroup group;
    group.AddListener<User::UserTryInitialize>(
        [](const kit::IEventMessage&) { throw std::runtime_error("handler failed"); });
    // The exception passes through the send call to its caller with its type unchanged. This also
    // shows that the listener runs during the send and not in a later frame.
    EXPECT_THROW(User::UserTryInitialize::SendEventMessage(), std::runtime_error);
}

} // namespace

} // namespace zorvik
