#include "patch/messages/PatchEventDefine.h"
#include "patch/messages/UserEventDefine.h"
#include "patch/window/PatchWindowAnswers.h"
#include "patch/window/PatchWindowComponents.h"
#include "runtime/engine/Resources.h"
#include "runtime/engine/frontend/HeadlessFrontEnd.h"
#include "runtime/engine/ui/UiComponents.h"
#include "support/World.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace zorvik {

namespace {

using engine::frontend::HeadlessFrontEnd;

// The two codes differ so that a case can tell which reason ended the program.
constexpr int NeedsUser = 3;
constexpr int ForcedUpdate = 4;

struct HeadlessCase {
    const char* name;
    std::function<void()> send;
    bool yes;
    std::string printedBox;
    // Empty: the program goes on and the download is confirmed.
    std::optional<int> exitCode;
};

TEST(HeadlessPatchWindow, PrintsTheBoxAndConfirmsOnlyTheDownloadWithYes) {
    // The size 2 << 20 is 2097152 bytes, printed as 2.0MB. The printed text has a space where the
    // box itself breaks the line.
    const std::vector<HeadlessCase> cases{
        {"download with --yes", [] { PatchEventDefine::FoundUpdateFiles::SendEventMessage(3, 2 << 20); },
         true, "发现内容更新, 总计需要 下载2.0MB内容", std::nullopt},
        {"download without --yes", [] { PatchEventDefine::FoundUpdateFiles::SendEventMessage(3, 2 << 20); },
         false, "发现内容更新, 总计需要 下载2.0MB内容", NeedsUser},
        {"a failure", [] { PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage(); }, true,
         "更新补丁清单失败，请检查网络状态", NeedsUser},
        {"the forced update", [] { PatchEventDefine::NeedVersionFoceUpdate::SendEventMessage(); }, true,
         "游戏版本过低，请前往商店下载最新版本", ForcedUpdate},
    };
    for (const HeadlessCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so a quit request or exit code from one case cannot reach the
        // next.
        testing_support::World world;
        engine::RegisterUiComponents();
        RegisterPatchWindowComponents();
        auto user = testing_support::MessageRecorder::For<UserEventDefine::UserBeginDownloadWebFiles>();
        std::vector<std::string> printed;
        HeadlessFrontEnd headless(
            [&](const engine::frontend::UiDialogView& box) {
                return AnswerPatchWindowBox(box, c.yes, NeedsUser, ForcedUpdate);
            },
            [&](std::string_view line) { printed.emplace_back(line); });
        world.Engine().SetFrontEnd(&headless);
        ASSERT_TRUE(
            world.Engine().Instantiate(engine::Resources::Instance().LoadTemplate("PatchWindow").Value()));

        // This frame comes before any message so that the initial tip is expected as a printed
        // line of its own, ahead of the tip sent next.
        world.Step();
        PatchEventDefine::PatchStatesChange::SendEventMessage("创建补丁下载器！");
        c.send();
        // The box fades in: it is printed from its first frame of some opacity, and the answer's click lands
        // once the box takes clicks, part-way through the fade.
        world.StepFor(0.5);
        // Detached before the scope ends: `headless` was declared after `world` and is destroyed
        // first, which would leave the engine with a dangling pointer.
        world.Engine().SetFrontEnd(nullptr);

        EXPECT_EQ(printed, (std::vector<std::string>{"初始化游戏！", "创建补丁下载器！", c.printedBox}));
        EXPECT_EQ(world.Engine().App().quitRequested, c.exitCode.has_value());
        if (c.exitCode) {
            EXPECT_EQ(world.Engine().App().exitCode, *c.exitCode);
        }
        // A confirmed download sends its event exactly once; a case that quits must not send it at
        // all.
        EXPECT_EQ(user.Count<UserEventDefine::UserBeginDownloadWebFiles>(), c.exitCode ? 0u : 1u);
    }
}

} // namespace

} // namespace zorvik
