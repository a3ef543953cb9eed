/*
 * Checks that the UI components get their state from JSON templates, fall back to defaults, and
 * carry that state into clones. Each test runs in a fresh world: a template is parsed,
 * instantiated there, and its elements are looked up by name and read back. The component types
 * must be registered before a template is instantiated, which the fixture's constructor takes care
 * of.
 */
#include "runtime/engine/ui/UiComponents.h"

#include "runtime/engine/Template.h"
#include "runtime/engine/ui/Button.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/Text.h"
#include "support/World.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

class UiComponentsTest : public testing::Test {
protected:
    // Runs once per test in the same process, so registering has to bear being repeated.
    UiComponentsTest() { engine::RegisterUiComponents(); }

    // Uses EXPECT because gtest's ASSERT macros need a function that returns void. The object
    // belongs to the world, so the reference is good only while the test's world lives.
    engine::GameObject& Instantiate(std::string_view json) {
        auto source = engine::ParseTemplate("Panel", json);
        EXPECT_TRUE(source.Ok()) << source.Error();
        auto created = world.Engine().Instantiate(source.Value());
        EXPECT_TRUE(created.Ok()) << created.Error();
        return *created.Value();
    }

    testing_support::World world;
};

// Some fields are left out on purpose: Title's colour has no alpha and Backdrop has no fields at
// all, which brings the defaults into play.
constexpr std::string_view Panel = R"({"format": 1, "root": {"name": "Panel",
  "components": [{"type": "CanvasGroup", "fields": {"alpha": 0.5, "blocksRaycasts": false, "interactable": false}}],
  "children": [
    {"name": "Title", "components": [{"type": "Text", "fields": {"text": "你好", "color": [1, 0, 0]}}]},
    {"name": "Bar", "components": [{"type": "Image", "fields": {"type": "Filled", "fillAmount": 0.25,
                                                                 "color": [0, 1, 0, 0.5]}}]},
    {"name": "Backdrop", "components": [{"type": "Image"}]},
    {"name": "Ok", "position": [-40, -10, 0], "components": [{"type": "Button", "fields": {"role": "confirm"}}]}
  ]}})";

TEST_F(UiComponentsTest, TemplatesGiveEveryElementItsFields) {
    engine::GameObject& panel = Instantiate(Panel);

    auto* group = panel.GetComponent<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);
    // Exact comparison works here because 0.5 and 0.25 have exact binary forms.
    EXPECT_EQ(group->alpha, 0.5f);
    EXPECT_FALSE(group->blocksRaycasts);
    EXPECT_FALSE(group->interactable);

    auto* title = panel.Find("Title")->GetComponent<engine::Text>();
    EXPECT_EQ(title->GetText(), "你好");
    EXPECT_EQ(title->GetColor(), (engine::Color{1, 0, 0, 1})) << "three channels are opaque";

    auto* bar = panel.Find("Bar")->GetComponent<engine::Image>();
    EXPECT_EQ(bar->GetType(), engine::Image::Type::Filled);
    EXPECT_EQ(bar->FillAmount(), 0.25f);
    EXPECT_EQ(bar->GetColor(), (engine::Color{0, 1, 0, 0.5f}));

    auto* backdrop = panel.Find("Backdrop")->GetComponent<engine::Image>();
    // With no fields given, an image is simple, completely filled and white.
    EXPECT_EQ(backdrop->GetType(), engine::Image::Type::Simple);
    EXPECT_EQ(backdrop->FillAmount(), 1.0f);
    EXPECT_EQ(backdrop->GetColor(), engine::Color::White());

    EXPECT_EQ(panel.Find("Ok")->GetComponent<engine::Button>()->Role(), "confirm");
    EXPECT_EQ(panel.Find("Ok")->LocalPosition(), (engine::Vector3{-40, -10, 0}));
}

// A bad type name doesn't fail the instantiation, which the helper expects to succeed; the log is
// the one place where the mistake shows.
TEST_F(UiComponentsTest, AnUnknownImageTypeIsLoggedAndDrawnSimple) {
    engine::GameObject& panel = Instantiate(R"({"format": 1, "root": {"name": "P",
        "components": [{"type": "Image", "fields": {"type": "Tiled"}}]}})");
    EXPECT_EQ(panel.GetComponent<engine::Image>()->GetType(), engine::Image::Type::Simple);
    EXPECT_TRUE(world.Log().Contains("Image: unknown type \"Tiled\", drawn as a simple image"));
}

TEST_F(UiComponentsTest, FillAmountIsClampedAndNaNReadsAsEmpty) {
    engine::Image image;
    // NaN needs its own handling, since std::clamp would return it unchanged. The exact comparison
    // with 0 below proves that no NaN was stored.
    const std::vector<std::pair<float, float>> cases{{-1, 0}, {0.5f, 0.5f}, {2, 1}, {std::nanf(""), 0}};
    for (auto [given, stored] : cases) {
        image.SetFillAmount(given);
        EXPECT_EQ(image.FillAmount(), stored) << given;
    }
}

TEST_F(UiComponentsTest, ACloneKeepsTheFieldsButNotTheClickHandlers) {
    engine::GameObject& panel = Instantiate(Panel);
    int clicks = 0;
    panel.Find("Ok")->GetComponent<engine::Button>()->AddClickHandler([&] { ++clicks; });
    // Changed after instantiation, so the clone has to copy the live component and not go back to
    // the template, whose text differs.
    panel.Find("Title")->GetComponent<engine::Text>()->SetText("changed");

    engine::GameObject& copy = world.Engine().Clone(panel, nullptr);
    auto* button = copy.Find("Ok")->GetComponent<engine::Button>();
    // The handler counts in a local of this test; had the clone taken it over, clicks would now be
    // 1.
    button->Click();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->Role(), "confirm");
    EXPECT_EQ(copy.Find("Title")->GetComponent<engine::Text>()->GetText(), "changed");
    EXPECT_EQ(copy.Find("Bar")->GetComponent<engine::Image>()->FillAmount(), 0.25f);
    EXPECT_EQ(copy.GetComponent<engine::CanvasGroup>()->alpha, 0.5f);
}

} // namespace

} // namespace zorvik
