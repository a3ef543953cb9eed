#include "patch/window/BhvBackgroundScroller.h"
#include "patch/window/DownloadRateText.h"
#include "patch/window/PatchWindowTemplate.h"
#include "runtime/engine/ComponentRegistry.h"
#include "runtime/engine/Fields.h"
#include "runtime/engine/Template.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/UiComponents.h"
#include "runtime/timeline/TimelinePlayer.h"
#include "support/World.h"
#include "uieffects/UiEffects.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

struct Seen {
    float alpha;
    bool blocksRaycasts;
    bool interactable;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "(" << seen.alpha << ", " << seen.blocksRaycasts << ", " << seen.interactable << ")";
}

// The patch window's own template, with the sample timeline's player on its message-box template (added here
// unless the template carries it already); each box cloned from it fades in by itself. The window's component
// is left out: only the element tree matters here.
class MessageBoxFadeInTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUiEffects();
        engine::RegisterUiComponents();
        engine::ComponentRegistry::Instance().Register<timeline::TimelinePlayer>("TimelinePlayer");
        engine::ComponentRegistry::Instance().Register<BhvBackgroundScroller>("BhvBackgroundScroller");
        engine::ComponentRegistry::Instance().Register<DownloadRateText>("DownloadRateText");
        auto parsed = engine::ParseTemplate("PatchWindow", PatchWindowTemplateJson);
        ASSERT_TRUE(parsed.Ok()) << parsed.Error();
        engine::Template source = parsed.Value();
        source.root.components.clear();
        engine::ObjectDesc& boxDesc = Child(Child(source.root, "UIWindow"), "MessgeBox");
        if (std::none_of(boxDesc.components.begin(), boxDesc.components.end(),
                         [](const auto& component) { return component.type == "TimelinePlayer"; }))
            boxDesc.components.push_back(
                {"TimelinePlayer", engine::Fields({{"timeline", std::string("MessageBoxFadeIn")}})});
        auto window = world.Engine().Instantiate(source);
        ASSERT_TRUE(window.Ok()) << window.Error();
        box = window.Value()->Find("UIWindow/MessgeBox");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->GetComponent<engine::CanvasGroup>(), nullptr);
        box->SetActive(false);
    }

    static engine::ObjectDesc& Child(engine::ObjectDesc& parent, const std::string& name) {
        for (auto& child : parent.children)
            if (child.name == name)
                return child;
        throw std::runtime_error("the PatchWindow template has no " + name);
    }

    // Shows `shown` (a clone of the template when null) and records its group over `frames` frames.
    std::vector<Seen> Show(int frames, engine::GameObject* shown = nullptr) {
        if (!shown)
            shown = &world.Engine().Clone(*box, box->Parent());
        shown->SetActive(true);
        last = shown;
        std::vector<Seen> seen;
        auto* group = shown->GetComponent<engine::CanvasGroup>();
        for (int frame = 0; frame < frames; ++frame) {
            world.Step(1.0 / 16);
            seen.push_back({group->alpha, group->blocksRaycasts, group->interactable});
        }
        EXPECT_FALSE(shown->GetComponent<timeline::TimelinePlayer>()->IsPlaying());
        return seen;
    }

    testing_support::World world;
    engine::GameObject* box = nullptr;
    engine::GameObject* last = nullptr;
};

TEST_F(MessageBoxFadeInTest, AShownBoxFadesInOverAQuarterSecondAndBecomesClickableHalfWay) {
    const std::vector<Seen>
        expected{
            {0, false, false}, {0.25f, false, false}, {0.5f, false, false}, {0.75f, true, true},
            {1, true, true},   {1, true, true},       {1, true, true},      {1, true, true},
            {1, true, true}, // the last instant, then the player stops
            {1, true, true},   {1, true, true},
        };
    EXPECT_EQ(Show(11), expected);
    EXPECT_EQ(world.Log().Lines().size(), 0u);

    // The template stays hidden and untouched; the next box fades in again from the start.
    EXPECT_EQ(box->GetComponent<engine::CanvasGroup>()->alpha, 1);
    EXPECT_EQ(Show(11), expected);

    // A box hidden and shown again, as the window reuses its boxes, fades in anew.
    engine::GameObject* reused = last;
    reused->SetActive(false);
    world.Step(1.0 / 16);
    EXPECT_EQ(Show(11, reused), expected);
}

} // namespace

} // namespace zorvik
