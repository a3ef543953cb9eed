#include "patch/window/PatchWindow.h"

#include "patch/messages/BattleEventDefine.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/messages/UserEventDefine.h"
#include "patch/window/PatchWindowComponents.h"
#include "runtime/base/NotImplementedError.h"
#include "runtime/engine/Resources.h"
#include "runtime/engine/ui/UiComponents.h"
#include "support/World.h"

#include <functional>
#include <gtest/gtest.h>
#include <typeindex>

namespace zorvik {

namespace {

using testing_support::MessageRecorder;

// 64-bit, so that multiples of it used as byte counts do not overflow an int.
constexpr std::int64_t MiB = 1 << 20;

class PatchWindowTest : public testing::Test {
protected:
    // The checks here are EXPECT because an ASSERT returns from the function it is in, which a
    // constructor does not allow. The components are registered before the template that uses them
    // is instantiated.
    PatchWindowTest() {
        engine::RegisterUiComponents();
        RegisterPatchWindowComponents();
        auto source = engine::Resources::Instance().LoadTemplate("PatchWindow");
        EXPECT_TRUE(source.Ok()) << source.Error();
        auto created = world.Engine().Instantiate(source.Value());
        EXPECT_TRUE(created.Ok()) << created.Error();
        root = created.Value();
    }

    engine::GameObject& UIWindow() { return *root->Find("UIWindow"); }
    // The object the window clones its boxes from. It stays inactive, and its clones carry the
    // same name.
    engine::GameObject& Template() { return *root->Find("UIWindow/MessgeBox"); }

    // The boxes the window cloned, in sibling order (the last is drawn on top).
    std::vector<engine::GameObject*> Boxes() {
        // Since clones share the template's name, the template is left out by address. Hidden
        // boxes are included, so the count is the size of the pool.
        std::vector<engine::GameObject*> boxes;
        for (std::size_t i = 0; i < UIWindow().ChildCount(); ++i)
            if (auto& child = UIWindow().Child(i); child.Name() == "MessgeBox" && &child != &Template())
                boxes.push_back(&child);
        return boxes;
    }
    std::vector<engine::GameObject*> ShownBoxes() {
        std::vector<engine::GameObject*> shown;
        for (auto* box : Boxes())
            if (box->ActiveSelf())
                shown.push_back(box);
        return shown;
    }
    static std::string Content(engine::GameObject& box) {
        return box.FindChild("txt_content")->GetComponent<engine::Text>()->GetText();
    }
    static engine::GameObject& Ok(engine::GameObject& box) { return *box.FindChild("btn_ok"); }
    static engine::GameObject& Cancel(engine::GameObject& box) { return *box.FindChild("btn_cancel"); }
    static void Click(engine::GameObject& button) { button.GetComponent<engine::Button>()->Click(); }

    std::string Tips() {
        return root->Find("UIWindow/Slider/txt_tips")->GetComponent<engine::Text>()->GetText();
    }
    float Fill() {
        return root->Find("UIWindow/Slider/Fill Area/Fill")->GetComponent<engine::Image>()->FillAmount();
    }

    testing_support::World world;
    engine::GameObject* root = nullptr;
    // Records the events a confirm button can send; Types() lists them in the order they came and
    // keeps growing through a test.
    MessageRecorder user =
        MessageRecorder::For<UserEventDefine::UserTryInitialize, UserEventDefine::UserBeginDownloadWebFiles,
                             UserEventDefine::UserTryUpdatePackageVersion,
                             UserEventDefine::UserTryUpdatePatchManifest,
                             UserEventDefine::UserTryDownloadWebFiles>();
};

TEST_F(PatchWindowTest, StartsWithTheInitialTipAndNoVisibleBox) {
    EXPECT_EQ(Tips(), "初始化游戏！");
    EXPECT_FALSE(Template().ActiveSelf());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Fill(), 0.0f) << "the fill stays as the template has it until the first progress report";
}

struct BoxCase {
    const char* name;
    std::function<void()> send;
    std::string content;
    // Empty: the confirm button is hidden and cancel is the only way out.
    std::optional<std::type_index> confirmSends;
};

TEST_F(PatchWindowTest, EveryMessageShowsItsBoxAndConfirmSendsItsAnswer) {
    // All cases share one window, so their order matters. Each confirmed box is hidden again,
    // which keeps the shown count at one for the next case. The forced update has to be last, as
    // its box stays shown and its quit request stays set.
    const std::vector<BoxCase> cases{
        {"InitializeFailed", [] { PatchEventDefine::InitializeFailed::SendEventMessage(); },
         "初始化资源包失败！请重试！", typeid(UserEventDefine::UserTryInitialize)},
        {"FoundUpdateFiles", [] { PatchEventDefine::FoundUpdateFiles::SendEventMessage(7, 2 * MiB); },
         "发现内容更新, 总计需要\n下载2.0MB内容", typeid(UserEventDefine::UserBeginDownloadWebFiles)},
        {"PackageVersionUpdateFailed",
         [] { PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage(); },
         "更新版本失败，请检查网络状态", typeid(UserEventDefine::UserTryUpdatePackageVersion)},
        {"PatchManifestUpdateFailed", [] { PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage(); },
         "更新补丁清单失败，请检查网络状态", typeid(UserEventDefine::UserTryUpdatePatchManifest)},
        {"WebFileDownloadFailed",
         [] { PatchEventDefine::WebFileDownloadFailed::SendEventMessage("a1b2.bundle", "HTTP 503"); },
         "下载文件失败 : a1b2.bundle", typeid(UserEventDefine::UserTryDownloadWebFiles)},
        {"NeedVersionFoceUpdate", [] { PatchEventDefine::NeedVersionFoceUpdate::SendEventMessage(); },
         "游戏版本过低，请前往商店下载最新版本", std::nullopt},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder still holds the answers of earlier cases, so new ones are counted from
        // here.
        std::size_t before = user.Types().size();
        c.send();
        ASSERT_EQ(ShownBoxes().size(), 1u);
        engine::GameObject& box = *ShownBoxes().front();
        EXPECT_EQ(Content(box), c.content);
        EXPECT_EQ(user.Types().size(), before) << "nothing is sent before the user answers";
        EXPECT_EQ(Ok(box).ActiveSelf(), c.confirmSends.has_value());
        EXPECT_TRUE(Cancel(box).ActiveSelf());
        if (c.confirmSends) {
            Click(Ok(box));
            // Stops the test if nothing was sent, since back() on an empty list is undefined.
            ASSERT_EQ(user.Types().size(), before + 1);
            EXPECT_EQ(user.Types().back(), *c.confirmSends);
            EXPECT_FALSE(box.ActiveSelf());
            EXPECT_EQ(Content(box), "") << "a hidden box is emptied";
            EXPECT_FALSE(world.Engine().App().quitRequested);
        } else {
            Click(Cancel(box));
            EXPECT_TRUE(world.Engine().App().quitRequested);
            EXPECT_TRUE(box.ActiveSelf()) << "quitting leaves the box shown";
        }
    }
}

TEST_F(PatchWindowTest, TipsFollowThePatchStates) {
    PatchEventDefine::PatchStatesChange::SendEventMessage("更新资源清单！");
    EXPECT_EQ(Tips(), "更新资源清单！");
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(PatchWindowTest, FoundFilesSizeIsFloatMegabytesWithAFloorOfOneTenth) {
    // MiB / 20 is 52428 bytes, just under 0.05 MB, which would round to 0.0 without the floor. In
    // the 16384.1 row, floats near 2^34 are 2048 apart: 52228 is about 25.5 such steps and rounds
    // up to 26, or 53248 bytes, giving 16384.0508 MB.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "0.1"},
        {100, "0.1"},
        {MiB / 20, "0.1"},
        {2 * MiB, "2.0"},
        {5 * MiB / 4, "1.3"}, // exactly 1.25: half rounds away from zero
        {17179869184 + 52228,
         "16384.1"}, // the 32-bit float rounds up past 16384.05; exact arithmetic gives .0
        {std::int64_t(1) << 42, "4194304.0"}, // no upper bound
    };
    for (const auto& [bytes, size] : cases) {
        SCOPED_TRACE(bytes);
        PatchEventDefine::FoundUpdateFiles::SendEventMessage(1, bytes);
        ASSERT_FALSE(ShownBoxes().empty());
        engine::GameObject& box = *ShownBoxes().back();
        EXPECT_EQ(Content(box), "发现内容更新, 总计需要\n下载" + size + "MB内容");
        // Confirming frees the box, so the next size does not stack a second one.
        Click(Ok(box));
    }
}

TEST_F(PatchWindowTest, ProgressShowsMegabytesAndFillsByFileCount) {
    // The arguments are total files, finished files, total bytes and finished bytes. Here 4 of 10
    // files give a fill of 0.4, although only 15% of the bytes have arrived.
    PatchEventDefine::DownloadProgressUpdate::SendEventMessage(10, 4, 10 * MiB, 3 * MiB / 2);
    EXPECT_EQ(Tips(), "1.5MB/10.0MB");
    EXPECT_FLOAT_EQ(Fill(), 0.4f);

    // 1000 bytes are about 0.001 MB. The found-files box would raise that to 0.1, but progress
    // shows 0.0. The fill of 3/4 is exact in binary, so plain equality works.
    PatchEventDefine::DownloadProgressUpdate::SendEventMessage(4, 3, 1000, 1);
    EXPECT_EQ(Fill(), 0.75f) << "the fill follows files, not bytes";
    EXPECT_EQ(Tips(), "0.0MB/0.0MB") << "progress has no lower bound";

    // 6 GiB is 6144 MB; cut to 32 unsigned bits it would read 2048.0.
    PatchEventDefine::DownloadProgressUpdate::SendEventMessage(2, 1, 6 * (std::int64_t(1) << 30), 5 * MiB);
    EXPECT_EQ(Tips(), "5.0MB/6144.0MB") << "byte counts above 4 GiB arrive whole";
    EXPECT_TRUE(ShownBoxes().empty());
}

// Halves round away from zero, judged on the value the float really holds and not on its decimal
// spelling. 0.25 and -1.25 are exact in binary, so they are true halves and become 0.3 and -1.3;
// 9.96 carries into a new digit.
TEST(PatchWindowFormat, F1RoundsTheFloatsExactValue) {
    EXPECT_EQ(PatchWindow::FormatF1(0.0f), "0.0");
    EXPECT_EQ(PatchWindow::FormatF1(0.25f), "0.3");
    EXPECT_EQ(PatchWindow::FormatF1(0.35f), "0.3") << "0.35f is 0.3499999940...";
    EXPECT_EQ(PatchWindow::FormatF1(2.45f), "2.5") << "2.45f is 2.4500000477...";
    EXPECT_EQ(PatchWindow::FormatF1(9.96f), "10.0");
    EXPECT_EQ(PatchWindow::FormatF1(-1.25f), "-1.3");
}

TEST_F(PatchWindowTest, TwoFailuresStackAndAThirdReusesTheFirstBox) {
    PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage();
    PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage();
    auto shown = ShownBoxes();
    ASSERT_EQ(shown.size(), 2u);
    // These references stay usable after the clicks below because a confirmed box is hidden, not
    // destroyed.
    engine::GameObject& first = *shown[0];
    engine::GameObject& second = *shown[1];
    EXPECT_EQ(Content(second), "更新补丁清单失败，请检查网络状态")
        << "the newer box is the last sibling, on top";
    EXPECT_EQ(second.SiblingIndex(), UIWindow().ChildCount() - 1);

    // The boxes are freed in reverse order, so a pool that took the earliest freed box would hand
    // out `second` and fail the check below.
    Click(Ok(second));
    Click(Ok(first));
    EXPECT_TRUE(ShownBoxes().empty());

    PatchEventDefine::InitializeFailed::SendEventMessage();
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes().front(), &first) << "the first free box in creation order";
    EXPECT_EQ(Boxes().size(), 2u) << "the pool grows only to the most boxes shown at once";
    // Without the move, a reused `first` would keep its place below `second` and could be covered
    // by it.
    EXPECT_EQ(first.SiblingIndex(), UIWindow().ChildCount() - 1) << "a reused box moves on top";
}

TEST_F(PatchWindowTest, ConfirmRunsTheActionWhileTheBoxIsShownSoAChainedBoxTakesAnother) {
    // Captured by reference, because the listener is added before the box exists; it must be set
    // before the click.
    engine::GameObject* confirmed = nullptr;
    bool shownDuringAction = false;
    kit::EventGroup flow;
    // Runs inside the Click call. The confirmed box is still active then, so it does not count as
    // free and the failure sent from here has to take another box.
    flow.AddListener<UserEventDefine::UserTryUpdatePackageVersion>([&](const kit::IEventMessage&) {
        shownDuringAction = confirmed->ActiveSelf();
        PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage();
    });
    PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage();
    confirmed = ShownBoxes().front();

    Click(Ok(*confirmed));

    EXPECT_TRUE(shownDuringAction);
    // The confirmed box is hidden after its action returns, and that must not hide or empty the
    // box the action opened.
    EXPECT_FALSE(confirmed->ActiveSelf());
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_NE(ShownBoxes().front(), confirmed);
    EXPECT_EQ(Content(*ShownBoxes().front()), "更新补丁清单失败，请检查网络状态");
}

TEST_F(PatchWindowTest, ForcedUpdateBoxHasOneCentredButtonThatQuits) {
    // Taken from the template, as the layout the clone started with.
    engine::Vector3 okAt = Ok(Template()).LocalPosition();
    ASSERT_NE(okAt.x, 0.0f) << "the template's confirm button sits off centre";
    PatchEventDefine::NeedVersionFoceUpdate::SendEventMessage();
    engine::GameObject& box = *ShownBoxes().front();

    EXPECT_FALSE(Ok(box).ActiveSelf());
    // Cancel moves to x = 0 and takes the height and depth of the confirm button.
    EXPECT_EQ(Cancel(box).LocalPosition(), (engine::Vector3{0, okAt.y, okAt.z}));
    // The template's two buttons mirror each other around the centre. If the template had been
    // moved instead of the clone, later boxes would have a misplaced cancel button.
    EXPECT_EQ(Cancel(Template()).LocalPosition().x, -okAt.x) << "the template itself is untouched";

    Click(Cancel(box));
    EXPECT_TRUE(world.Engine().App().quitRequested);
    EXPECT_TRUE(box.ActiveSelf());

    PatchEventDefine::InitializeFailed::SendEventMessage();
    ASSERT_EQ(ShownBoxes().size(), 2u) << "the forced-update box never becomes free";
    // Hiding the confirm button belongs to the forced-update box alone; the next box has its own
    // again.
    EXPECT_TRUE(Ok(*ShownBoxes().back()).ActiveSelf());
}

TEST_F(PatchWindowTest, CancelQuitsAndLeavesTheBoxShown) {
    PatchEventDefine::InitializeFailed::SendEventMessage();
    engine::GameObject& box = *ShownBoxes().front();
    Click(Cancel(box));
    EXPECT_TRUE(world.Engine().App().quitRequested);
    EXPECT_TRUE(box.ActiveSelf());
    // Cancelling goes straight to the quit request, so the patch flow gets no user event.
    EXPECT_EQ(user.Types().size(), 0u);
}

TEST_F(PatchWindowTest, NothingHappensAfterTheWindowIsDestroyed) {
    // Destroys the window at once, not at the end of a frame, so its listeners must be gone by the
    // next line.
    world.Engine().DestroyImmediate(*root);
    EXPECT_EQ(kit::EventBus::ListenerCount(typeid(PatchEventDefine::PatchStatesChange)), 0u);
    // The listener count covers one message type. Sending each of the window's messages checks the
    // rest: a listener left behind would run on a destroyed window.
    EXPECT_NO_THROW({
        PatchEventDefine::InitializeFailed::SendEventMessage();
        PatchEventDefine::PatchStatesChange::SendEventMessage("开始游戏！");
        PatchEventDefine::FoundUpdateFiles::SendEventMessage(1, 1);
        PatchEventDefine::DownloadProgressUpdate::SendEventMessage(2, 1, 2, 1);
        PatchEventDefine::NeedVersionFoceUpdate::SendEventMessage();
        PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage();
        PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage();
        PatchEventDefine::WebFileDownloadFailed::SendEventMessage("x", "y");
    });
    // One frame for any work put off until the next update, before checking that no object came
    // back and nobody asked to quit.
    world.Step();
    EXPECT_EQ(world.Engine().ActiveScene().RootCount(), 0u);
    EXPECT_FALSE(world.Engine().App().quitRequested);
}

TEST_F(PatchWindowTest, AMessageClassItDoesNotHandleIsAProgrammingError) {
    auto* window = root->GetComponent<PatchWindow>();
    BattleEventDefine::GameOver message;
    try {
        // Calls the handler directly with a message from outside the patch events. It must throw
        // and name the class, so that an unhandled message is not silently dropped.
        window->OnHandleEventMessage(message);
        FAIL() << "expected NotImplementedError";
    } catch (const base::NotImplementedError& error) {
        EXPECT_NE(std::string(error.what()).find("GameOver"), std::string::npos) << error.what();
    }
}

TEST(PatchWindowTemplate, AMissingElementFailsLoudly) {
    testing_support::World world;
    engine::RegisterUiComponents();
    RegisterPatchWindowComponents();
    // UIWindow exists but has no children, so the lookup of the fill image fails when the
    // component awakes.
    auto source = engine::ParseTemplate("Broken", R"({"format": 1, "root": {"name": "PatchWindow",
        "components": [{"type": "PatchWindow"}], "children": [{"name": "UIWindow"}]}})");
    ASSERT_TRUE(source.Ok()) << source.Error();
    // A build fault: said at error level with the names, and the window does nothing from then on.
    auto created = world.Engine().Instantiate(source.Value());
    // Instantiation still succeeds: the exception from Awake is caught and logged, and the fault
    // shows only in the disabled component and the log line.
    ASSERT_TRUE(created.Ok());
    EXPECT_TRUE(created.Value()->Components()[0]->Disabled());
    EXPECT_TRUE(world.Log().Contains(
        "Awake of component PatchWindow on object \"PatchWindow\" threw: PatchWindow: "
        "the template has no \"UIWindow/Slider/Fill Area/Fill\"; the component is disabled"))
        << testing::PrintToString(world.Log().Texts());
}

} // namespace

} // namespace zorvik
