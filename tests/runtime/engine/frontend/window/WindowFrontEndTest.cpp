#include "runtime/engine/frontend/window/WindowFrontEnd.h"

#include "runtime/engine/frontend/window/WindowTestSupport.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/RectTransform.h"
#include "runtime/engine/ui/Text.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

namespace zorvik {

namespace {

using engine::Color32;
using engine::frontend::WindowFrontEnd;

bool Lit(Color32 pixel) {
    return pixel.r > 128 || pixel.g > 128 || pixel.b > 128;
}

class WindowFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = window_test::OpenOffscreen();
        ASSERT_NE(window, nullptr);
        world.Engine().SetFrontEnd(window.get());
    }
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
        std::set<std::pair<int, int>> lit;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Lit(window->PixelAt(x, y)))
                    lit.insert({x, y});
        return lit;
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
    int first = -1;
    int count = 0;
    for (int x = 0; x < 1280; ++x)
        if (window->PixelAt(x, 360).g > 200) {
            first = first < 0 ? x : first;
            ++count;
        }
    EXPECT_EQ(first, 240);
    EXPECT_NEAR(count, 600, 1);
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
    world.Step();
    EXPECT_NE(LitPixels(500, 300, 780, 420), first)
        << "two characters draw differently (no missing-glyph box)";
}

TEST_F(WindowFrontEndTest, ImagesTakeTheirColourTimesTheAlphasOfTheirCanvasGroups) {
    auto& outer = world.Engine().CreateObject("Outer");
    outer.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
    auto& inner = world.Engine().CreateObject("Inner", &outer);
    inner.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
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
    for (const Case& c : cases) {
        group.interactable = c.interactable;
        group.blocksRaycasts = c.blocksRaycasts;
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
    EXPECT_EQ(window->DrawnFrames(), drawn + 1);
}

} // namespace

} // namespace zorvik
