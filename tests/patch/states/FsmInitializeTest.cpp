/*
 * Drives the initialization state through the fixture's state machine, one entry per run mode, and
 * checks the package it leaves behind: mode, status, version, services and a scene loaded from
 * built content. A failed entry followed by a second one shows that the package object survives
 * the failure. The last two tests need no state machine and put questions about builtin files
 * straight to the query service and the desktop activity over a temporary folder. Process-wide
 * state is shared here: the component registry, the installed activity, the asset system and
 * PublicData::Version.
 */
#include "patch/states/FsmInitialize.h"

#include "CountingActivity.h"
#include "FsmInitializeFixture.h"
#include "runtime/assets/EditorSimulateModeHelper.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/SceneHandle.h"
#include "runtime/engine/ComponentRegistry.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using assets::EOperationStatus;
using assets::EPlayMode;
using testing_support::MessageRecorder;

// The sample game's scene starts with a component its code module brings; the flow loads that module only
// after this state, so the test stands in for it.
class GameStartStandIn : public engine::Component {
public:
    [[nodiscard]] std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<GameStartStandIn>();
    }
};

class FsmInitializeTest : public testing_support::FsmInitializeFixture {
public:
    FsmInitializeTest() {
        (void)testing_support::CountingActivity::Installed();
        // The registry is a process-wide singleton, so the destructor has to take this name out
        // again or it would stay registered for later tests.
        engine::ComponentRegistry::Instance().Register<GameStartStandIn>("GameStart");
    }
    ~FsmInitializeTest() override { engine::ComponentRegistry::Instance().Unregister("GameStart"); }
};

TEST_F(FsmInitializeTest, EachRunModeInitializesAgainstBuiltContent) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    BuildContent();
    for (EPlayMode mode :
         {EPlayMode::EditorSimulateMode, EPlayMode::OfflinePlayMode, EPlayMode::HostPlayMode}) {
        SCOPED_TRACE(assets::PlayModeName(mode));
        // Made anew for each mode and before Enter, so the counts and the first tip below belong
        // to this pass alone.
        auto messages =
            MessageRecorder::For<PatchEventDefine::PatchStatesChange, PatchEventDefine::InitializeFailed>();
        Enter(mode);
        AwaitOutcome(messages);
        EXPECT_EQ(_machine->CurrentNodeName(), "FsmUpdateVersion");
        EXPECT_EQ(messages.Count<PatchEventDefine::InitializeFailed>(), 0u);
        // Has to be an ASSERT, because front() on an empty result is undefined.
        ASSERT_FALSE(messages.All<PatchEventDefine::PatchStatesChange>().empty());
        EXPECT_EQ(messages.All<PatchEventDefine::PatchStatesChange>().front().Tips, "初始化资源包！");
        ASSERT_NE(Package(), nullptr);
        EXPECT_EQ(Package()->PlayMode(), mode);
        EXPECT_EQ(Package()->InitializeStatus(), EOperationStatus::Succeed);
        // Simulation reports a fixed text, while the other two modes report the version the
        // content was built with.
        EXPECT_EQ(Package()->GetPackageVersion(), mode == EPlayMode::EditorSimulateMode ? "Simulate" : "v1");
        EXPECT_EQ(assets::AssetSystem::DefaultPackage(), Package());
        // Editor simulation gets neither service, offline play gets decryption only, and host play
        // gets both. A dynamic_cast of a null pointer gives null, so a package with no service at
        // all also counts as not having the game's one.
        bool decrypts = mode != EPlayMode::EditorSimulateMode;
        EXPECT_EQ(dynamic_cast<FsmInitialize::GameDecryptionServices*>(Package()->DecryptionServices()) !=
                      nullptr,
                  decrypts);
        EXPECT_EQ(dynamic_cast<FsmInitialize::GameQueryServices*>(Package()->QueryServices()) != nullptr,
                  mode == EPlayMode::HostPlayMode);
        // The three run modes load real content through the services handed over.
        auto scene = Package()->LoadSceneAsync("HomeScene");
        // The frame limit turns a load that never ends into a failed status check below instead of
        // a hang.
        for (int frame = 0; frame < 10 && !scene->IsDone(); ++frame)
            _world.Step();
        EXPECT_EQ(scene->Status(), EOperationStatus::Succeed) << scene->Error();
    }
}

// No content is built for this test, so the outcome of the initialization is left unchecked; only
// the roots handed to the package matter.
TEST_F(FsmInitializeTest, HostRemoteRootsEndInTheResourceVersionAndAreEqual) {
    PublicData::Version = "1.0.3";
    auto parameters = FsmInitialize::BuildParameters(EPlayMode::HostPlayMode);
    // std::get throws when the variant holds another alternative, so this line also checks that
    // host mode yields host parameters.
    const auto& host = std::get<assets::HostPlayModeParameters>(parameters);
    EXPECT_EQ(host.DefaultHostServer, HttpHelper::GetHostServerVersionPath("1.0.3"));
    EXPECT_TRUE(host.DefaultHostServer.ends_with("/DefaultPackage/Default/1.0.3")) << host.DefaultHostServer;
    EXPECT_EQ(host.FallbackHostServer, host.DefaultHostServer);

    auto messages = MessageRecorder::For<PatchEventDefine::InitializeFailed>();
    Enter(EPlayMode::HostPlayMode);
    AwaitOutcome(messages);
    ASSERT_NE(Package(), nullptr);
    EXPECT_EQ(Package()->DefaultHostServer(), HttpHelper::GetHostServerVersionPath("1.0.3"));
    EXPECT_EQ(Package()->FallbackHostServer(), Package()->DefaultHostServer());
}

TEST_F(FsmInitializeTest, AFailedInitializationWarnsAndTheRetryReusesThePackage) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    BuildContent();
    // Nothing is written to this folder, so the version file cannot be read and the initialization
    // has to fail.
    _world.Engine().App().builtinFilesPath = _folder / "no-builtin-files";
    auto messages = MessageRecorder::For<PatchEventDefine::InitializeFailed>();
    Enter(EPlayMode::OfflinePlayMode);
    AwaitOutcome(messages);
    EXPECT_EQ(messages.Count<PatchEventDefine::InitializeFailed>(), 1u);
    EXPECT_EQ(_machine->CurrentNodeName(), "FsmInitialize");
    // Kept so that the retry can be compared by address.
    assets::ResourcePackage* first = Package();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->InitializeStatus(), EOperationStatus::Failed);
    ASSERT_FALSE(_world.Log().Lines().empty());
    const auto& warning = _world.Log().Lines().back();
    EXPECT_EQ(warning.level, base::Level::Warning);
    EXPECT_NE(warning.text.find("cannot read the package version file"), std::string::npos) << warning.text;

    _world.Engine().App().builtinFilesPath = _out / "builtin";
    Enter(EPlayMode::OfflinePlayMode);
    // The same recorder still counts the failure of the first entry; the 1 accounts for it.
    AwaitOutcome(messages, 1);
    EXPECT_EQ(_machine->CurrentNodeName(), "FsmUpdateVersion");
    EXPECT_EQ(Package(), first) << "the retry initializes the same package";
    EXPECT_EQ(assets::AssetSystem::DefaultPackage(), first);
    EXPECT_EQ(first->InitializeStatus(), EOperationStatus::Succeed);
}

// The service puts "AssetPackages/" in front of the path it is given: "Pkg/here.bundle" reaches
// the activity as "AssetPackages/Pkg/here.bundle". Each path is queried twice below but may reach
// the activity once.
TEST(GameQueryServices, AsksTheActivityOncePerPathUnderTheBuiltinFolder) {
    testing_support::World world;
    testing_support::TempFolder builtin;
    world.Engine().App().builtinFilesPath = builtin.Path();
    testing_support::WriteText(builtin / "AssetPackages" / "Pkg" / "here.bundle", "x");
    auto& activity = testing_support::CountingActivity::Installed();
    FsmInitialize::GameQueryServices query;

    EXPECT_TRUE(query.QueryBuiltinAssets("Pkg/here.bundle"));
    EXPECT_TRUE(query.QueryBuiltinAssets("Pkg/here.bundle"));
    EXPECT_FALSE(query.QueryBuiltinAssets("Pkg/gone.bundle"));
    // The file exists from here on, so a repeated false can only come from the remembered answer.
    testing_support::WriteText(builtin / "AssetPackages" / "Pkg" / "gone.bundle", "x");
    EXPECT_FALSE(query.QueryBuiltinAssets("Pkg/gone.bundle")) << "a missing answer is kept for the process";
    EXPECT_EQ(activity.Calls["AssetPackages/Pkg/here.bundle"], 1);
    EXPECT_EQ(activity.Calls["AssetPackages/Pkg/gone.bundle"], 1);
    // Uses count() because operator[] would insert the key it looks for.
    EXPECT_EQ(activity.Calls.count("Pkg/here.bundle"), 0u);
}

TEST(DesktopAppActivity, AnswersOnlyForFilesInsideTheBuiltinFolder) {
    testing_support::World world;
    testing_support::TempFolder root;
    world.Engine().App().builtinFilesPath = root / "builtin";
    testing_support::WriteText(root / "builtin" / "a.txt", "x");
    // This file really exists, so the refusals of its relative and absolute paths come from where
    // it lies and not from a missing file. The empty path and "." name the folder itself, which is
    // no file.
    testing_support::WriteText(root / "outside.txt", "x");
    java::DesktopAppActivity activity;
    EXPECT_TRUE(activity.CheckAssetExist("a.txt"));
    EXPECT_FALSE(activity.CheckAssetExist("../outside.txt"));
    EXPECT_FALSE(activity.CheckAssetExist((root / "outside.txt").string()));
    EXPECT_FALSE(activity.CheckAssetExist(""));
    EXPECT_FALSE(activity.CheckAssetExist("."));
}

} // namespace

} // namespace zorvik
