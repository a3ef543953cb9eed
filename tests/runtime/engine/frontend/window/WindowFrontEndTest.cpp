#include "runtime/engine/frontend/window/WindowFrontEnd.h"

#include "runtime/engine/Template.h"
#include "runtime/engine/frontend/window/FontLocator.h"
#include "runtime/engine/frontend/window/WindowTestSupport.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/RectTransform.h"
#include "runtime/engine/ui/Text.h"
#include "support/World.h"

#include <SDL.h>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zorvik {

namespace {

using engine::Color32;
using engine::frontend::WindowFrontEnd;

// True if any channel is above about half. Faint pixels, such as the edges of smoothed glyphs, do
// not count.
bool Lit(Color32 pixel) {
    return pixel.r > 128 || pixel.g > 128 || pixel.b > 128;
}

class WindowFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = window_test::OpenOffscreen();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use window
        // without checking it.
        ASSERT_NE(window, nullptr);
        world.Engine().SetFrontEnd(window.get());
    }
    // Members are destroyed in reverse order, the window before the world, so the engine has to
    // let go of the front end first.
    void TearDown() override { world.Engine().SetFrontEnd(nullptr); }

    // An element of `width` x `height` centred at (x, y) of the world (y up, origin at the screen's centre).
    engine::GameObject& Element(const std::string& name, float x, float y, float width, float height,
                                engine::GameObject* parent = nullptr) {
        engine::GameObject& object = world.Engine().CreateObject(name, parent);
        object.SetLocalPosition({x, y, 0});
        auto& rect = object.AddComponent<engine::RectTransform>();
        rect.width = width;
        rect.height = height;
        return object;
    }

    engine::Image& Panel(const std::string& name, float x, float y, float width, float height,
                         engine::Color color, engine::GameObject* parent = nullptr) {
        auto& image = Element(name, x, y, width, height, parent).AddComponent<engine::Image>();
        image.SetColor(color);
        return image;
    }

    // The lit pixels of the screen rectangle [x0, x1) x [y0, y1).
    std::set<std::pair<int, int>> LitPixels(int x0, int y0, int x1, int y1) {
        // Holding positions and no colours, two sets can be compared to tell whether two drawings
        // have the same shape.
        std::set<std::pair<int, int>> lit;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Lit(window->PixelAt(x, y)))
                    lit.insert({x, y});
        return lit;
    }

    // The window closed and opened anew at `size` (null: the size it chooses itself).
    void Reopen(std::optional<WindowFrontEnd::Size> size) {
        world.Engine().SetFrontEnd(nullptr);
        window.reset();
        window = window_test::OpenOffscreen(size);
        ASSERT_NE(window, nullptr);
        world.Engine().SetFrontEnd(window.get());
    }

    // The runs of lit pixels down the window's column x: each a stroke crossed, as its thickness.
    std::vector<int> StrokesDown(int x, int y0, int y1) {
        std::vector<int> strokes;
        bool inStroke = false;
        for (int y = y0; y < y1; ++y) {
            const bool lit = Lit(window->WindowPixelAt(x, y));
            if (lit && !inStroke)
                strokes.push_back(0);
            if (lit)
                ++strokes.back();
            inStroke = lit;
        }
        return strokes;
    }

    testing_support::World world;
    std::unique_ptr<WindowFrontEnd> window;
};

TEST_F(WindowFrontEndTest, AFilledImageIsDrawnToItsFillAmountFromTheLeft) {
    // 800 x 20 centred on the screen: it spans x 240..1040; at 0.75 the fill ends at 840.
    auto& fill = Panel("Fill", 0, 0, 800, 20, {0, 1, 0, 1});
    fill.SetType(engine::Image::Type::Filled);
    fill.SetFillAmount(0.75f);
    world.Step();
    // Stays -1 until a green pixel is found, so a bar that was not drawn at all fails the check
    // for 240 too.
    int first = -1;
    int count = 0;
    for (int x = 0; x < 1280; ++x)
        if (window->PixelAt(x, 360).g > 200) {
            first = first < 0 ? x : first;
            ++count;
        }
    EXPECT_EQ(first, 240);
    // From 240 to 840 makes 600 pixels, with one to spare for the edge. The count alone would also
    // fit a bar filled from the right; the first pixel rules that out.
    EXPECT_NEAR(count, 600, 1);
    // The bar covers y 350 to 370, so y 340 lies just above it.
    EXPECT_FALSE(Lit(window->PixelAt(640, 340))) << "the bar is 20 pixels tall";
}

TEST_F(WindowFrontEndTest, ChineseTextIsDrawnWithItsGlyphsInsideItsRectangle) {
    auto& text = Element("Label", 0, 0, 240, 80).AddComponent<engine::Text>();
    text.SetFontSize(48);
    text.SetColor(engine::Color::White());
    text.SetText("确");
    world.Step();
    // The rectangle spans x 520..760, y 320..400 on the screen.
    const auto first = LitPixels(500, 300, 780, 420);
    EXPECT_GT(first.size(), 200u) << "a glyph's strokes, not an empty box";
    for (auto [x, y] : first)
        EXPECT_TRUE(x >= 520 && x < 760 && y >= 320 && y < 400) << x << "," << y;
    text.SetText("定");
    // A text shown this moment is redrawn with its next text once TextInterval has passed.
    world.Step(WindowFrontEnd::TextInterval);
    EXPECT_NE(LitPixels(500, 300, 780, 420), first)
        << "two characters draw differently (no missing-glyph box)";
}

TEST_F(WindowFrontEndTest, ImagesTakeTheirColourTimesTheAlphasOfTheirCanvasGroups) {
    auto& outer = world.Engine().CreateObject("Outer");
    outer.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
    auto& inner = world.Engine().CreateObject("Inner", &outer);
    inner.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
    // Square lies under both groups and Half only under the outer one, which brings its own alpha
    // of 0.5 in its colour. Both end at a quarter of full brightness, 255 x 0.25, about 64.
    Panel("Square", 0, 0, 100, 100, {1, 1, 1, 1}, &inner);
    Panel("Half", 300, 0, 100, 100, {1, 0, 0, 0.5f}, &outer);
    world.Step();
    EXPECT_NEAR(window->PixelAt(640, 360).r, 64, 2); // 1 x 0.5 x 0.5
    EXPECT_NEAR(window->PixelAt(940, 360).r, 64, 2); // 0.5 x 0.5
    inner.GetComponent<engine::CanvasGroup>()->alpha = 0;
    world.Step();
    EXPECT_EQ(window->PixelAt(640, 360), (Color32{0, 0, 0, 255})) << "a group at alpha 0 hides its subtree";
}

// A button takes a click only while every canvas group above it is interactable and blocks raycasts; a group
// that does not block raycasts lets the click through to what lies below it.
TEST_F(WindowFrontEndTest, ClicksReachButtonsThatEveryGroupAboveLetsThrough) {
    // Created before the box, so it is drawn under the box's backdrop. It covers x 540 to 740 and
    // y 310 to 410 on the screen.
    auto& below = Panel("Below", 0, 0, 200, 100, {0, 0, 1, 1});
    auto& belowButton = below.Owner().AddComponent<engine::Button>();
    int belowClicks = 0;
    belowButton.AddClickHandler([&] { ++belowClicks; });

    auto& box = world.Engine().CreateObject("Box");
    auto& group = box.AddComponent<engine::CanvasGroup>();
    Panel("Backdrop", 0, 0, 400, 300, {0.2f, 0.2f, 0.2f, 1}, &box);
    auto& ok = Panel("btn_ok", 150, -100, 80, 40, {0, 1, 0, 1}, &box).Owner().AddComponent<engine::Button>();
    int okClicks = 0;
    ok.AddClickHandler([&] { ++okClicks; });
    world.Step();

    // The last two fields are the clicks expected after both pushes.
    struct Case {
        const char* name;
        bool interactable;
        bool blocksRaycasts;
        int okClicks;
        int belowClicks;
    };
    const Case cases[] = {
        {"open box", true, true, 1, 0},
        {"not interactable: the box still stops the click", false, true, 0, 0},
        {"not blocking raycasts: the click goes through", true, false, 0, 1},
    };
    // The first click, at (790, 460), is outside the lower button, so it can only count for
    // btn_ok. The second hits the backdrop with the lower button behind it. In the last case the
    // first click therefore reaches no button and the second reaches the lower one, which gives 0
    // and 1.
    for (const Case& c : cases) {
        group.interactable = c.interactable;
        group.blocksRaycasts = c.blocksRaycasts;
        // The handlers add up over all cases, so the counters start again from 0 for each.
        okClicks = belowClicks = 0;
        window_test::PushClick(790, 460); // btn_ok: centre (640 + 150, 360 + 100)
        world.Step();
        window_test::PushClick(640, 360); // the backdrop, above the button below
        world.Step();
        EXPECT_EQ(okClicks, c.okClicks) << c.name;
        EXPECT_EQ(belowClicks, c.belowClicks) << c.name;
    }
}

TEST_F(WindowFrontEndTest, AnUnchangedFrameIsNotDrawnAgain) {
    auto& square = Panel("Square", 0, 0, 100, 100, {1, 1, 1, 1});
    world.Step();
    // Taken after the first frame, which had to be drawn; the later checks count from here.
    const int drawn = window->DrawnFrames();
    for (int i = 0; i < 10; ++i)
        world.Step();
    EXPECT_EQ(window->DrawnFrames(), drawn);
    // Less than a pixel of movement changes nothing on the screen either.
    square.Owner().SetLocalPosition({0.2f, 0, 0});
    world.Step();
    EXPECT_EQ(window->DrawnFrames(), drawn);
    square.SetColor({1, 0, 0, 1});
    world.Step();
    // Exactly one more: the new colour is drawn once, and the frames skipped before it are not
    // made up for.
    EXPECT_EQ(window->DrawnFrames(), drawn + 1);
}

// Text is rasterised at the window's own size, so every stroke of a Chinese character survives a small window
// and strokes stay even at 1.5 times the reference resolution (an image of the text scaled by nearest pixel
// drops strokes below and thickens every other one above).
TEST_F(WindowFrontEndTest, TextIsDrawnAtTheWindowsOwnPixelSize) {
    int referenceHeight = 0;
    for (const WindowFrontEnd::Size size :
         {WindowFrontEnd::Size{1280, 720}, WindowFrontEnd::Size{640, 360}, WindowFrontEnd::Size{960, 540},
          WindowFrontEnd::Size{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Reopen(size);
        auto& object = Element("Label", 0, 0, 300, 160);
        auto& text = object.AddComponent<engine::Text>();
        text.SetFontSize(96);
        text.SetColor(engine::Color::White());
        text.SetText("三");
        world.Step();
        const float scale = float(size.width) / 1280;
        const std::vector<int> strokes = StrokesDown(size.width / 2, 0, size.height);
        ASSERT_EQ(strokes.size(), 3u) << "the three strokes of 三";
        const auto [thinnest, thickest] = std::minmax_element(strokes.begin(), strokes.end());
        EXPECT_LE(*thickest - *thinnest, 1) << "strokes of one character are equally thick";
        int top = size.height;
        int bottom = 0;
        for (int y = 0; y < size.height; ++y)
            if (Lit(window->WindowPixelAt(size.width / 2, y))) {
                top = std::min(top, y);
                bottom = y;
            }
        if (size.width == 1280)
            referenceHeight = bottom - top;
        else
            EXPECT_NEAR(bottom - top, referenceHeight * scale, 2) << "the glyph has the window's scale";
        world.Engine().DestroyImmediate(object);
    }
}

// A window of another shape shows the picture whole in its middle; what reaches the edge of the reference
// screen (the background) is carried on into the bars beside it, rather than black.
TEST_F(WindowFrontEndTest, TheBackgroundFillsTheBarsOfAWindowOfAnotherShape) {
    Reopen(WindowFrontEnd::Size{1280, 900});
    Panel("Background", 0, 0, 1280, 720, {0, 0, 1, 1});
    Panel("Square", 0, 0, 100, 100, {1, 1, 1, 1});
    world.Step();
    EXPECT_EQ(window->WindowPixelAt(5, 5), (Color32{0, 0, 255, 255})) << "the bar above the picture";
    EXPECT_EQ(window->WindowPixelAt(1270, 895), (Color32{0, 0, 255, 255})) << "the bar below";
    EXPECT_EQ(window->WindowPixelAt(640, 450), (Color32{255, 255, 255, 255})) << "the picture's centre";
    // 90 pixels of bar above the picture: the square spans 400..500 of the window's 900.
    EXPECT_EQ(window->WindowPixelAt(640, 398), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(window->WindowPixelAt(640, 402), (Color32{255, 255, 255, 255}));
}

TEST_F(WindowFrontEndTest, TheFirstSizeFitsTheUsableScreen) {
    struct Case {
        WindowFrontEnd::Size usable;
        WindowFrontEnd::Size first;
    };
    const Case cases[] = {
        {{1920, 1080}, {1280, 720}},
        {{1280, 760}, {1280, 720}},
        {{1024, 576}, {952, 536}},
        {{1366, 700}, {1173, 660}},
        {{600, 300}, {WindowFrontEnd::MinimumWidth, WindowFrontEnd::MinimumHeight}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFrontEnd::FirstSize({1280, 720}, c.usable), c.first)
            << c.usable.width << "x" << c.usable.height;

    // A window opened without a size takes the first size for its screen (SDL's dummy screen).
    Reopen(std::nullopt);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    EXPECT_EQ(window->PixelSize(), WindowFrontEnd::FirstSize({1280, 720}, {usable.w, usable.h}));
    EXPECT_LE(window->PixelSize().width, usable.w);
    EXPECT_LE(window->PixelSize().height, usable.h);
}

// A button under the pointer shows lighter, darker while pressed, and as it was once the pointer leaves.
TEST_F(WindowFrontEndTest, AButtonShowsWhereThePointerIsAndWhetherItIsPressed) {
    auto& image = Panel("btn_ok", 0, 0, 200, 80, {0.2f, 0.4f, 0.6f, 1});
    image.Owner().AddComponent<engine::Button>();
    world.Step();
    const Color32 plain = window->PixelAt(640, 360);
    window_test::PushMotion(650, 370);
    world.Step();
    const Color32 hovered = window->PixelAt(640, 360);
    window_test::PushButton(650, 370, true);
    world.Step();
    const Color32 pressed = window->PixelAt(640, 360);
    window_test::PushButton(650, 370, false);
    window_test::PushMotion(100, 100);
    world.Step();
    EXPECT_GT(hovered.r, plain.r + 10);
    EXPECT_GT(hovered.b, plain.b + 10);
    EXPECT_LT(pressed.b, plain.b - 10);
    EXPECT_EQ(window->PixelAt(640, 360), plain);
    EXPECT_EQ(window->PixelAt(100, 100), (Color32{0, 0, 0, 255})) << "only the button changes";
}

// A text that changes every frame (a byte count) is drawn at most every TextInterval, and only its own part
// of the window is drawn again.
TEST_F(WindowFrontEndTest, AFastChangingTextIsRedrawnAFewTimesASecondAndAlone) {
    Panel("Background", 0, 0, 1280, 720, {0.1f, 0.1f, 0.2f, 1});
    auto& text = Element("Tips", 0, -200, 600, 40).AddComponent<engine::Text>();
    text.SetColor(engine::Color::White());
    text.SetText("0");
    world.Step();
    const int drawn = window->DrawnFrames();
    for (int frame = 1; frame <= 120; ++frame) {
        text.SetText(std::to_string(frame));
        world.Step(1.0 / 60);
        if (window->DrawnFrames() > drawn) {
            EXPECT_LE(window->LastRedrawn().height, 60) << "the text's rectangle, not the window";
        }
    }
    const int redrawn = window->DrawnFrames() - drawn;
    EXPECT_GE(redrawn, 6);
    EXPECT_LE(redrawn, 9) << "two seconds at most four times a second";
    world.Step(WindowFrontEnd::TextInterval);
    EXPECT_EQ(window->Shown().items.back().label.text, "120") << "the last text is drawn in the end";
}

// A new active scene fades in over the old one's last picture.
TEST_F(WindowFrontEndTest, ANewSceneFadesInOverTheOldOne) {
    Panel("Square", 0, 0, 200, 200, {1, 1, 1, 1});
    world.Step();
    ASSERT_TRUE(world.Engine().LoadScene(engine::SceneDesc{"Next", {}}).Ok());
    world.Step();
    world.Step(WindowFrontEnd::FadeSeconds / 2);
    const Color32 halfway = window->WindowPixelAt(640, 360);
    EXPECT_GT(halfway.r, 60);
    EXPECT_LT(halfway.r, 200);
    world.Step(WindowFrontEnd::FadeSeconds);
    EXPECT_EQ(window->WindowPixelAt(640, 360), (Color32{0, 0, 0, 255}));
}

// A font file without Chinese characters would draw every text as boxes: the window does not open with it,
// and says so as it does without any font.
TEST(WindowFont, AFontWithoutChineseIsRefused) {
    const char* latin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(latin))
        GTEST_SKIP() << latin << " is not installed";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("ZORVIK_UI_FONT", latin, 1);
    auto opened = WindowFrontEnd::Open({"zorvik-launcher", 1280, 720, true, true, {0, 0, 0, 255}, {}});
    unsetenv("ZORVIK_UI_FONT");
    ASSERT_FALSE(opened.Ok());
    EXPECT_NE(opened.Error().find(engine::frontend::NoChineseFontMessage), std::string::npos)
        << opened.Error();
    EXPECT_NE(opened.Error().find(latin), std::string::npos) << opened.Error();
}

} // namespace

} // namespace zorvik
