#include "patch/messages/PatchEventDefine.h"
#include "patch/messages/UserEventDefine.h"
#include "patch/window/PatchWindowComponents.h"
#include "runtime/engine/Resources.h"
#include "runtime/engine/frontend/UiSnapshot.h"
#include "runtime/engine/frontend/window/WindowTestSupport.h"
#include "runtime/engine/graphics/MeshRebuild.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/RectTransform.h"
#include "runtime/engine/ui/UiComponents.h"
#include "support/World.h"
#include "uieffects/UIGradient.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using engine::Color32;
using engine::frontend::DrawList;
using testing_support::MessageRecorder;

// The box's panel, in the box's upper left corner: clear of its text and buttons (the box is centred 10
// pixels below the screen's centre).
constexpr int PanelX = 375;
constexpr int PanelY = 255;
// The confirm button's centre: the box's centre plus (-110, -70) in the world, y up.
constexpr int OkX = 640 - 110;
constexpr int OkY = 370 + 70;

// `top` drawn with opacity `alpha` over `under`, one channel.
float Over(float top, float alpha, float under) {
    return top * alpha + under * (1 - alpha);
}

// What the box's three layers (the shade that dims what is behind it, the frame, then the panel) give over
// `background` at the box's opacity.
Color32 BoxOver(Color32 background, float opacity) {
    const float shade[] = {0, 0, 0, 0.45f};
    const float frame[] = {0.42f, 0.46f, 0.62f, 0.9f};
    const float panel[] = {0.1f, 0.11f, 0.16f, 0.98f};
    const float under[] = {background.r / 255.0f, background.g / 255.0f, background.b / 255.0f};
    std::uint8_t out[3];
    for (int c = 0; c < 3; ++c) {
        const float shaded = Over(shade[c], shade[3] * opacity, under[c]);
        const float framed = Over(frame[c], frame[3] * opacity, shaded);
        out[c] = static_cast<std::uint8_t>(std::lround(255 * Over(panel[c], panel[3] * opacity, framed)));
    }
    return {out[0], out[1], out[2], 255};
}

void ExpectNear(Color32 seen, Color32 expected, int tolerance, const std::string& what) {
    EXPECT_NEAR(seen.r, expected.r, tolerance) << what;
    EXPECT_NEAR(seen.g, expected.g, tolerance) << what;
    EXPECT_NEAR(seen.b, expected.b, tolerance) << what;
}

bool DrawsText(const DrawList& list, const std::string& prefix) {
    return std::any_of(list.items.begin(), list.items.end(), [&](const DrawList::Item& item) {
        return item.kind == DrawList::Item::Kind::Label && item.label.text.starts_with(prefix);
    });
}

// The patch window's own template in an offscreen window, stepped 1/16 s at a time.
class WindowPatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterUiComponents();
        RegisterPatchWindowComponents();
        window = window_test::OpenOffscreen();
        ASSERT_NE(window, nullptr);
        world.Engine().SetFrontEnd(window.get());
        auto created =
            world.Engine().Instantiate(engine::Resources::Instance().LoadTemplate("PatchWindow").Value());
        ASSERT_TRUE(created.Ok()) << created.Error();
        root = created.Value();
        Step();
    }
    void TearDown() override { world.Engine().SetFrontEnd(nullptr); }

    void Step() { world.Step(1.0 / 16); }

    testing_support::World world;
    std::unique_ptr<engine::frontend::WindowFrontEnd> window;
    engine::GameObject* root = nullptr;
};

// The fade runs over a quarter second; a box shown between two frames is drawn at the fade's start (nothing
// of it), then at 0.25, 0.5, 0.75 and 1 of its opacity, never at an opacity it had before.
TEST_F(WindowPatchWindowTest, ABoxFadesInFromItsFirstDrawnFrame) {
    const Color32 background = window->PixelAt(PanelX, PanelY);
    for (const char* round : {"a new box", "the same box reused"}) {
        SCOPED_TRACE(round);
        PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage();
        std::vector<bool> drawn;
        for (int frame = 0; frame < 8; ++frame) {
            Step();
            const float opacity = std::min(1.0f, frame / 4.0f);
            ExpectNear(window->PixelAt(PanelX, PanelY), BoxOver(background, opacity), 3,
                       "frame " + std::to_string(frame));
            drawn.push_back(DrawsText(window->Shown(), "更新补丁清单失败"));
        }
        // Not drawn at opacity 0, then drawn in every frame from its first.
        EXPECT_EQ(drawn, (std::vector<bool>{false, true, true, true, true, true, true, true}));
        window_test::PushClick(OkX, OkY); // retries, which hides the box for the next round
        Step();
        Step();
        ExpectNear(window->PixelAt(PanelX, PanelY), background, 3, "hidden again");
    }
}

TEST_F(WindowPatchWindowTest, AClickOnConfirmRunsItsActionOnlyOnceTheBoxTakesClicks) {
    auto download = MessageRecorder::For<UserEventDefine::UserBeginDownloadWebFiles>();
    PatchEventDefine::FoundUpdateFiles::SendEventMessage(3, 2 << 20);
    Step(); // time 0: the box is neither interactable nor blocking
    window_test::PushClick(OkX, OkY);
    Step();
    EXPECT_EQ(download.Count<UserEventDefine::UserBeginDownloadWebFiles>(), 0u);
    for (int frame = 0; frame < 4; ++frame)
        Step();
    window_test::PushClick(OkX, OkY);
    Step();
    EXPECT_EQ(download.Count<UserEventDefine::UserBeginDownloadWebFiles>(), 1u);

    // Enter answers the top box as well, once it takes input.
    PatchEventDefine::WebFileDownloadFailed::SendEventMessage("a.bundle", "reset");
    auto retry = MessageRecorder::For<UserEventDefine::UserTryDownloadWebFiles>();
    for (int frame = 0; frame < 5; ++frame)
        Step();
    window_test::PushKey(SDLK_RETURN);
    Step();
    EXPECT_EQ(retry.Count<UserEventDefine::UserTryDownloadWebFiles>(), 1u);
}

TEST_F(WindowPatchWindowTest, TheBackgroundGradientShowsUIGradientsColoursAtItsVertices) {
    engine::GameObject* gradient = root->Find("UIWindow/Gradient");
    ASSERT_NE(gradient, nullptr);
    const auto* image = gradient->GetComponent<engine::Image>();
    // The mesh the gradient makes of the full-screen quad, in world space (y up), and what lies below it.
    const engine::UIMesh mesh = engine::RebuildMesh(*image, {-640, -360, 1280, 720});
    ASSERT_EQ(mesh.vertices.size(), 4u);
    const engine::Color base = root->Find("UIWindow/Background")->GetComponent<engine::Image>()->GetColor();
    // The screen pixel at each vertex: bottom-left, top-left, top-right, bottom-right.
    const int corners[4][2] = {{0, 719}, {0, 0}, {1279, 0}, {1279, 719}};
    for (int i = 0; i < 4; ++i) {
        const Color32 vertex = mesh.vertices[std::size_t(i)].color;
        const float alpha = vertex.a / 255.0f;
        const Color32 expected{static_cast<std::uint8_t>(std::lround(Over(vertex.r, alpha, 255 * base.r))),
                               static_cast<std::uint8_t>(std::lround(Over(vertex.g, alpha, 255 * base.g))),
                               static_cast<std::uint8_t>(std::lround(Over(vertex.b, alpha, 255 * base.b))),
                               255};
        ExpectNear(window->PixelAt(corners[i][0], corners[i][1]), expected, 3, "vertex " + std::to_string(i));
    }
    // The quad is no single colour: its corners differ as the gradient's bytes do.
    EXPECT_NE(mesh.vertices[1].color, mesh.vertices[3].color);
}

TEST_F(WindowPatchWindowTest, TheProgressFillIsDrawnToThreeQuartersAtThreeFilesOfFour) {
    PatchEventDefine::DownloadProgressUpdate::SendEventMessage(4, 3, 10 << 20, 1 << 20);
    Step();
    // The bar is 900 wide, centred; 250 below the centre.
    const engine::Color fill =
        root->Find("UIWindow/Slider/Fill Area/Fill")->GetComponent<engine::Image>()->GetColor();
    const int row = 360 + 250;
    int filled = 0;
    for (int x = 0; x < 1280; ++x) {
        const Color32 pixel = window->PixelAt(x, row);
        filled += std::abs(pixel.g - std::lround(255 * fill.g)) <= 2 &&
                  std::abs(pixel.r - std::lround(255 * fill.r)) <= 2;
    }
    EXPECT_NEAR(filled, 675, 1);
}

// Whether a pixel is the white of a text (not the frame, the panel, a button's colour or the shade).
bool TextWhite(Color32 pixel) {
    return pixel.r > 150 && pixel.g > 150 && pixel.b > 150;
}

// A failure box naming a long file keeps its text inside the content's rectangle, clear of the frame and the
// buttons, at the reference resolution and at the smallest window; the name that cannot fit whole is
// shortened (its start and extension kept) rather than drawn over them.
TEST_F(WindowPatchWindowTest, ALongFileNameStaysInsideItsBoxAtAnySize) {
    const std::string sample = "code_401920cb1adb4484c2f02c94c6cbb387ca136a9a61f181b0a7bb311305dac5be.bundle";
    const std::string longer = "voice_pack_" + std::string(180, 'e') + "_final.bundle";
    // The content's rectangle and the buttons' (screen, reference resolution): the box is centred 10 below
    // the screen's centre, its text 45 above that, its buttons 70 below.
    const engine::frontend::ScreenRect content{390, 260, 500, 130};
    const engine::frontend::ScreenRect ok{440, 412, 180, 56};
    const engine::frontend::ScreenRect cancel{660, 412, 180, 56};
    const engine::frontend::ScreenRect box{354, 234, 572, 272};
    for (const engine::frontend::WindowFrontEnd::Size size :
         {engine::frontend::WindowFrontEnd::Size{1280, 720},
          engine::frontend::WindowFrontEnd::Size{engine::frontend::WindowFrontEnd::MinimumWidth,
                                                 engine::frontend::WindowFrontEnd::MinimumHeight}}) {
        world.Engine().SetFrontEnd(nullptr);
        window.reset();
        window = window_test::OpenOffscreen(size);
        ASSERT_NE(window, nullptr);
        world.Engine().SetFrontEnd(window.get());
        const float scale = float(size.width) / 1280;
        for (const std::string& name : {sample, longer}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + name);
            PatchEventDefine::WebFileDownloadFailed::SendEventMessage(name, "404");
            for (int frame = 0; frame < 8; ++frame)
                Step();
            int inContent = 0;
            int inTopRows = 0;
            int outside = 0;
            for (int y = int(box.y * scale); y < int((box.y + box.height) * scale); ++y)
                for (int x = int(box.x * scale); x < int((box.x + box.width) * scale); ++x) {
                    if (!TextWhite(window->WindowPixelAt(x, y)))
                        continue;
                    const float rx = (float(x) + 0.5f) / scale;
                    const float ry = (float(y) + 0.5f) / scale;
                    if (content.Contains(rx, ry)) {
                        ++inContent;
                        inTopRows += ry < content.y + content.height / 3;
                    } else if (!ok.Contains(rx, ry) && !cancel.Contains(rx, ry)) {
                        ++outside;
                    }
                }
            EXPECT_EQ(outside, 0) << "text over the frame, the panel's margin or between the buttons";
            EXPECT_GT(inContent, 100) << "the text is drawn";
            EXPECT_GT(inTopRows, 10) << "its heading is drawn, inside the box";
            window_test::PushClick(int(float(OkX) * scale), int(float(OkY) * scale));
            Step();
            Step();
        }
    }
}

// Beside the progress, a line of its own shows the speed and the time left once the download has run for a
// second; a failure empties it, and the retry (whose totals count only what is still missing) is measured
// afresh. The tips keep the megabytes the flow gives them.
TEST_F(WindowPatchWindowTest, TheSpeedAndTimeLeftShowBesideTheProgress) {
    const auto speedText = [&] {
        return root->Find("UIWindow/Slider/txt_speed")->GetComponent<engine::Text>();
    };
    // Reports every frame, from `at` seconds into the download until `until`.
    double at = 0;
    const auto download = [&](std::int64_t total, double bytesPerSecond, double until) {
        for (; at <= until; at += 1.0 / 16) {
            PatchEventDefine::DownloadProgressUpdate::SendEventMessage(
                4, 1, total, static_cast<std::int64_t>(bytesPerSecond * at));
            Step();
        }
    };
    const auto shownSpeed = [&](const std::string& text) {
        return text.empty() ? 0.0 : std::stod(text.substr(0, text.find("MB/s")));
    };
    download(10 << 20, 1.5 * (1 << 20), 0.75);
    EXPECT_EQ(speedText()->GetText(), "") << "nothing before a second has passed";
    download(10 << 20, 1.5 * (1 << 20), 2.5);
    std::string shown = speedText()->GetText();
    EXPECT_NEAR(shownSpeed(shown), 1.5, 0.15) << shown;
    EXPECT_NE(shown.find(" · 剩余 0:0"), std::string::npos) << shown;
    EXPECT_TRUE(DrawsText(window->Shown(), shown.substr(0, 4))) << "drawn in the window";
    // Drawn right-aligned under the bar, its right end at the bar's (x 1090, 280 below the centre).
    int lit = 0;
    for (int y = 625; y < 655; ++y)
        for (int x = 900; x < 1090; ++x)
            lit += TextWhite(window->PixelAt(x, y)) || window->PixelAt(x, y).b > 150;
    EXPECT_GT(lit, 50);
    const auto lines = engine::frontend::UiSnapshot::Take(world.Engine()).lines;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
        return line.live && line.text == shown;
    })) << "the terminal shows it; the headless record leaves it out";

    PatchEventDefine::WebFileDownloadFailed::SendEventMessage("a.bundle", "reset");
    Step();
    EXPECT_EQ(speedText()->GetText(), "");
    window_test::PushKey(SDLK_RETURN);
    for (int frame = 0; frame < 8; ++frame)
        Step();
    // The retry: 6 MB still missing, at 2 MB a second.
    at = 0;
    download(6 << 20, 2 << 20, 0.75);
    EXPECT_EQ(speedText()->GetText(), "");
    download(6 << 20, 2 << 20, 1.5);
    shown = speedText()->GetText();
    EXPECT_NEAR(shownSpeed(shown), 2.0, 0.2) << shown;
    EXPECT_NE(shown.find(" · 剩余 0:0"), std::string::npos) << shown;
}

} // namespace

} // namespace zorvik
