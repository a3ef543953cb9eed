#include "UiFixture.h"
#include "runtime/engine/frontend/DisplayWidth.h"
#include "runtime/engine/frontend/HeadlessFrontEnd.h"
#include "runtime/engine/frontend/TerminalScreen.h"
#include "runtime/engine/frontend/UiSnapshot.h"
#include "support/World.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using namespace engine::frontend;
using frontend_test::UiFixture;

class FrontEndTest : public testing::Test {
protected:
    testing_support::World world;
    // Declared after world: it is built from world's engine and keeps a reference to it, so it has
    // to be destroyed first.
    UiFixture ui{world.Engine()};
};

TEST_F(FrontEndTest, SnapshotFindsLinesAndDialogsInDrawOrder) {
    ui.AddDialog("第一");
    auto& hidden = ui.AddDialog("hidden");
    hidden.object->SetActive(false);
    auto& forced = ui.AddDialog("游戏版本过低", false);
    auto& faded = ui.AddDialog("faded");
    faded.object->AddComponent<engine::CanvasGroup>().alpha = 0;

    UiSnapshot snapshot = UiSnapshot::Take(world.Engine());

    ASSERT_EQ(snapshot.lines.size(), 2u) << "the tips and the filled image; a simple image is no line";
    EXPECT_EQ(snapshot.lines[0].text, "初始化游戏！");
    EXPECT_EQ(snapshot.lines[1].kind, UiLineView::Kind::Bar);
    EXPECT_EQ(snapshot.lines[1].fill, 0.75f);
    // Four boxes were added. The inactive one and the one at alpha 0 drop out, which leaves the
    // first box and the forced one, in the order they were added.
    ASSERT_EQ(snapshot.dialogs.size(), 2u);
    EXPECT_EQ(snapshot.dialogs[0].content, "第一");
    // The fixture puts the confirm button at x -100 and the cancel button at x 100, so index 0 is
    // confirm.
    ASSERT_EQ(snapshot.dialogs[0].buttons.size(), 2u);
    EXPECT_EQ(snapshot.dialogs[0].buttons[0].label, "确定")
        << "buttons run left to right; labels are no content";
    EXPECT_EQ(snapshot.dialogs[0].buttons[1].role, "cancel");
    // The id compares equal to the box's game object. The faded box was added later, but being
    // invisible it does not become the top one.
    EXPECT_EQ(snapshot.Top()->id, forced.object);
    ASSERT_EQ(snapshot.Top()->buttons.size(), 1u) << "a hidden button is not shown";
    EXPECT_EQ(snapshot.Top()->ButtonWithRole("confirm"), nullptr);

    // owned[0] is the box added first, so this shows that sibling order decides what is on top,
    // not the order of creation.
    ui.owned[0]->object->SetAsLastSibling();
    EXPECT_EQ(UiSnapshot::Take(world.Engine()).Top()->content, "第一") << "the last sibling is on top";
}

TEST_F(FrontEndTest, TerminalScreenStacksBoxesNewestOnTopWithWholeCharacters) {
    ui.AddDialog("更新版本失败，请检查网络状态");
    ui.AddDialog("发现内容更新, 总计需要\n下载2.0MB内容");
    TextCanvas canvas =
        TerminalScreen::Compose(UiSnapshot::Take(world.Engine()), {"zorvik-launcher", "[info] x"}, 80, 24);

    std::string screen;
    for (int y = 0; y < 24; ++y) {
        EXPECT_EQ(DisplayWidth(canvas.Row(y)), 80) << "row " << y << ": " << canvas.Row(y);
        screen += canvas.Row(y) + "\n";
    }
    EXPECT_NE(screen.find("zorvik-launcher"), std::string::npos);
    EXPECT_NE(screen.find("下载2.0MB内容"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("更新版本失败"), std::string::npos) << "the older box is behind the newer one\n"
                                                              << screen;
    EXPECT_NE(screen.find("初始化游戏！"), std::string::npos);
    // The bar follows files; a percentage beside the tips' megabytes would read as a share of bytes.
    EXPECT_EQ(screen.find('%'), std::string::npos) << screen;
    EXPECT_NE(canvas.Row(23).find("Enter/y: 确定    Esc/n: 取消"), std::string::npos) << canvas.Row(23);
    EXPECT_NE(canvas.Row(22).find("[info] x"), std::string::npos);
}

TEST_F(FrontEndTest, TerminalScreenCentresALoneButtonAndFitsSmallTerminals) {
    ui.AddDialog("游戏版本过低，请前往商店下载最新版本", false);
    UiSnapshot snapshot = UiSnapshot::Take(world.Engine());
    TextCanvas canvas = TerminalScreen::Compose(snapshot, {"t", ""}, 80, 24);
    for (int y = 0; y < 24; ++y) {
        std::string row = canvas.Row(y);
        if (std::size_t at = row.find("[ 取消 ]"); at != std::string::npos) {
            // find gives a byte offset, so the text before it is measured to get the column. The
            // button is 8 columns wide, half of that is 4, and so its left edge must lie at column
            // 35 to 37 to be centred within 1 of 40.
            int left = DisplayWidth(row.substr(0, at));
            EXPECT_NEAR(left + DisplayWidth("[ 取消 ]") / 2, 40, 1) << row;
        }
    }
    EXPECT_NE(canvas.Row(23).find("Esc/n: 取消"), std::string::npos);
    EXPECT_EQ(canvas.Row(23).find("Enter/y"), std::string::npos);
    // Sizes with no room for the box. At 20 x 6 and 1 x 1 every row must still be exactly as wide
    // as asked; at 0 x 0 there is no row to check and only the call to Compose is exercised.
    for (auto [width, height] : {std::pair{20, 6}, std::pair{1, 1}, std::pair{0, 0}}) {
        TextCanvas small = TerminalScreen::Compose(snapshot, {"title", "status"}, width, height);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(DisplayWidth(small.Row(y)), width);
    }
}

// A failure box naming a long file fits the terminal, down to 40 x 12: its frame whole, its buttons inside
// it, the name shortened in the middle (its start and its extension kept), the status and key rows untouched.
TEST_F(FrontEndTest, TerminalScreenFitsALongNameInsideTheBoxAtAnySize) {
    const std::string name = "code_" + std::string(64, 'a') + "0123456789.bundle";
    ui.AddDialog("下载文件失败 : " + name);
    const UiSnapshot snapshot = UiSnapshot::Take(world.Engine());
    for (auto [width, height] : {std::pair{80, 24}, std::pair{40, 12}, std::pair{40, 9}, std::pair{34, 8}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TextCanvas canvas =
            TerminalScreen::Compose(snapshot, {"zorvik-launcher", "[error] x"}, width, height);
        int top = -1;
        int bottom = -1;
        int buttons = -1;
        std::string content;
        for (int y = 0; y < height; ++y) {
            const std::string row = canvas.Row(y);
            EXPECT_EQ(DisplayWidth(row), width) << row;
            if (row.find("┌") != std::string::npos)
                top = y;
            if (row.find("└") != std::string::npos)
                bottom = y;
            if (row.find("[ 确定 ]") != std::string::npos && row.find("[ 取消 ]") != std::string::npos)
                buttons = y;
            if (top >= 0 && bottom < 0 && y > top && y != buttons)
                content += row;
        }
        ASSERT_GE(top, 1);
        EXPECT_LT(bottom, height - 2) << "the status and key rows stay below the box";
        EXPECT_EQ(buttons, bottom - 1) << "the buttons sit inside the box";
        for (int y = top + 1; y < bottom; ++y)
            EXPECT_EQ(canvas.Row(y).find("│"), canvas.Row(top).find("┌")) << canvas.Row(y);
        EXPECT_NE(canvas.Row(height - 1).find("Enter/y: 确定"), std::string::npos);
        EXPECT_NE(content.find("下载文件失败"), std::string::npos) << content;
        EXPECT_NE(content.find(".bundle"), std::string::npos) << content;
        if (height <= 8) {
            EXPECT_NE(content.find("…"), std::string::npos) << content;
        }
    }
}

// Collects the lines a headless front end prints. The writer captures this object's address, so
// the object must outlive the front end and not move; the tests therefore declare it first. Each
// line is copied into a string, since a view need not stay valid after the call.
struct Printed {
    std::vector<std::string> lines;
    HeadlessFrontEnd::LineWriter Writer() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

TEST_F(FrontEndTest, HeadlessPrintsEachNewTipAndEachShownBoxOnce) {
    Printed out;
    std::vector<std::string> asked;
    HeadlessFrontEnd headless(
        [&](const UiDialogView& dialog) {
            asked.push_back(dialog.content);
            return HeadlessFrontEnd::Answer{};
        },
        out.Writer());
    world.Engine().SetFrontEnd(&headless);

    world.Step();
    // A second frame with the same tip must add no line.
    world.Step();
    ui.tips->SetText("1.5MB/10.0MB");
    world.Step();
    auto& box = ui.AddDialog("发现内容更新, 总计需要\n下载2.0MB内容");
    world.Step();
    world.Step();
    // The box is gone for one frame and then returns with another text. It counts as a new box
    // although the object is the same, so it is printed and asked about again.
    box.object->SetActive(false);
    world.Step();
    box.object->SetActive(true);
    // The text carries a raw escape byte that starts a clear-screen sequence. It has to reach the
    // output as U+FFFD, so that a dialog's text cannot steer the terminal.
    box.content->SetText("下载文件失败 : a\x1b[2Jb");
    world.Step();
    world.Engine().SetFrontEnd(nullptr);

    // Six frames give four lines. The line break inside the first box's text is printed as a
    // space, which keeps a box on one line.
    EXPECT_EQ(out.lines, (std::vector<std::string>{"初始化游戏！", "1.5MB/10.0MB",
                                                   "发现内容更新, 总计需要 下载2.0MB内容",
                                                   "下载文件失败 : a\uFFFD[2Jb"}));
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(FrontEndTest, HeadlessClicksTheChosenButtonOnTheNextFrame) {
    Printed out;
    HeadlessFrontEnd headless(
        [](const UiDialogView& dialog) {
            return dialog.content == "ok?" ? HeadlessFrontEnd::Answer{HeadlessFrontEnd::Answer::Kind::Confirm}
                                           : HeadlessFrontEnd::Answer{HeadlessFrontEnd::Answer::Kind::Cancel};
        },
        out.Writer());
    world.Engine().SetFrontEnd(&headless);
    auto& yes = ui.AddDialog("ok?");
    auto& no = ui.AddDialog("no?");
    world.Step();
    // The first frame only asks. The sum is 0 only if neither box has been clicked yet; the clicks
    // arrive with the next frame.
    EXPECT_EQ(yes.oks + no.cancels, 0);
    world.Step();
    world.Engine().SetFrontEnd(nullptr);
    EXPECT_EQ(yes.oks, 1);
    EXPECT_EQ(yes.cancels, 0);
    EXPECT_EQ(no.cancels, 1);
    EXPECT_EQ(no.oks, 0);
}

// A box whose canvas group is not interactable or does not block raycasts (as while it fades in) takes no
// click: the headless answer waits until it does, once.
TEST_F(FrontEndTest, HeadlessClicksOnlyOnceEveryGroupAboveTheButtonLetsInputThrough) {
    Printed out;
    HeadlessFrontEnd headless(
        [](const UiDialogView&) { return HeadlessFrontEnd::Answer{HeadlessFrontEnd::Answer::Kind::Confirm}; },
        out.Writer());
    world.Engine().SetFrontEnd(&headless);
    auto& box = ui.AddDialog("ok?");
    auto& group = box.object->AddComponent<engine::CanvasGroup>();
    group.interactable = false;
    world.Step();
    world.Step();
    EXPECT_EQ(box.oks, 0);
    // Each flag is cleared on its own in turn, which shows that either one alone is enough to hold
    // the click back.
    group.interactable = true;
    group.blocksRaycasts = false;
    world.Step();
    EXPECT_EQ(box.oks, 0);
    group.blocksRaycasts = true;
    world.Step();
    // One frame more than the click needs, so a click sent twice would show as oks 2.
    world.Step();
    world.Engine().SetFrontEnd(nullptr);
    EXPECT_EQ(box.oks, 1);
    EXPECT_EQ(out.lines, std::vector<std::string>({"初始化游戏！", "ok?"})) << "the box is printed once";
}

TEST_F(FrontEndTest, HeadlessEndsTheProgramWhenTheAnswerSaysSo) {
    Printed out;
    HeadlessFrontEnd headless(
        [](const UiDialogView& dialog) {
            // The exit code reports what the callback saw: 3 if the view has a confirm button, 4
            // if not. The box below hides its confirm button, so 4 is expected.
            return HeadlessFrontEnd::Answer{HeadlessFrontEnd::Answer::Kind::Exit,
                                            dialog.ButtonWithRole("confirm") ? 3 : 4};
        },
        out.Writer());
    world.Engine().SetFrontEnd(&headless);
    ui.AddDialog("游戏版本过低，请前往商店下载最新版本", false);
    world.Step();
    world.Engine().SetFrontEnd(nullptr);
    EXPECT_TRUE(world.Engine().App().quitRequested);
    EXPECT_EQ(world.Engine().App().exitCode, 4);
    EXPECT_EQ(out.lines.back(), "游戏版本过低，请前往商店下载最新版本")
        << "the box is printed before the program ends";
}

} // namespace

} // namespace zorvik
