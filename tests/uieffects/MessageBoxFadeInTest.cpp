#include "runtime/engine/Fields.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/timeline/TimelinePlayer.h"
#include "support/World.h"
#include "uieffects/UiEffects.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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

// The patch window's message-box template carries a canvas group and a player of the sample timeline; each
// box cloned from it fades in by itself.
class MessageBoxFadeInTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUiEffects();
        auto& window = world.Engine().CreateObject("PatchWindow");
        auto& ui = world.Engine().CreateObject("UIWindow", &window);
        box = &world.Engine().CreateObject("MessgeBox", &ui);
        box->SetActive(false);
        box->AddComponent<engine::CanvasGroup>();
        box->AddComponent<timeline::TimelinePlayer>().Deserialize(
            engine::Fields({{"timeline", std::string("MessageBoxFadeIn")}}));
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
