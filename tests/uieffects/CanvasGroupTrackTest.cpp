/*
 * Checks how a CanvasGroupTrack mixer writes blended clips to a canvas group. Each test sets the
 * group's state, builds a MixerHarness from the track and some clips, evaluates frames with one
 * weight per clip, and compares opacity and both flags. The mixer remembers defaults and its own
 * last write between frames, so the harness's lifetime matters: a new one starts afresh, while a
 * kept one shows how values written in between are treated.
 */
#include "uieffects/CanvasGroupTrack.h"

#include "MixerHarness.h"
#include "runtime/engine/ui/Image.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using uieffects_testing::MixerHarness;

struct GroupState {
    float alpha;
    bool blocksRaycasts;
    bool interactable;
};

CanvasGroupClip Clip(float alpha, bool blocksRaycasts, bool interactable) {
    CanvasGroupClip clip;
    clip.template_.alpha = alpha;
    clip.template_.blocksRaycasts = blocksRaycasts;
    clip.template_.interactable = interactable;
    return clip;
}

void Set(engine::CanvasGroup& group, GroupState state) {
    group.alpha = state.alpha;
    group.blocksRaycasts = state.blocksRaycasts;
    group.interactable = state.interactable;
}

void ExpectState(const engine::CanvasGroup& group, GroupState expected, const std::string& name) {
    // Opacity is a weighted sum of floats and needs a tolerance; the flags are chosen, not
    // blended, and must match exactly.
    EXPECT_NEAR(group.alpha, expected.alpha, 1e-6) << name;
    EXPECT_EQ(group.blocksRaycasts, expected.blocksRaycasts) << name;
    EXPECT_EQ(group.interactable, expected.interactable) << name;
}

class CanvasGroupTrackTest : public ::testing::Test {
protected:
    testing_support::World world;
    CanvasGroupTrack track;
    // Must stay below world, because members are initialised in order and this one creates its
    // object in that engine.
    engine::CanvasGroup& group = world.Engine().CreateObject("Group").AddComponent<engine::CanvasGroup>();
};

// The first evaluated frame: the group's own values become the defaults the clips blend against.
TEST_F(CanvasGroupTrackTest, OneFrameBlendsTheClipsAgainstTheGroupsOwnValues) {
    struct Case {
        std::string name;
        GroupState before;
        std::vector<CanvasGroupClip> clips;
        std::vector<float> weights;
        GroupState after;
    };
    // Weight the clips leave unused goes to the default opacity. With two clips at 0.2 over
    // default 0 that is 0.2 * 1 + 0.2 * 0.5 + 0.6 * 0 = 0.3; the cross-fade leaves nothing over:
    // 0.3 * 0.2 + 0.7 * 1 = 0.76.
    const std::vector<Case> cases = {
        {"no clip under the playhead: defaults everywhere",
         {0.3f, true, true},
         {Clip(1, false, false)},
         {0},
         {0.3f, true, true}},
        {"one clip at 0.5 over default 0: half opacity, the clip's flags",
         {0, true, true},
         {Clip(1, false, false)},
         {0.5f},
         {0.5f, false, false}},
        {"one clip at 0.2: its flags stay although the default outweighs it",
         {0, true, true},
         {Clip(1, false, false)},
         {0.2f},
         {0.2f, false, false}},
        {"two clips at 0.2: the defaults take the flags back",
         {0, true, true},
         {Clip(1, false, false), Clip(0.5f, false, true)},
         {0.2f, 0.2f},
         {0.3f, true, true}},
        {"cross-fade 0.3/0.7: blended opacity, the second clip's flags",
         {0, false, false},
         {Clip(0.2f, true, false), Clip(1, false, true)},
         {0.3f, 0.7f},
         {0.76f, false, true}},
        {"equal greatest weights: the lower input sets the flags",
         {0, false, false},
         {Clip(0, true, false), Clip(1, false, true)},
         {0.5f, 0.5f},
         {0.5f, true, false}},
        {"first frame on opacity 0.8: 0.8 is the default",
         {0.8f, true, false},
         {Clip(0, false, true)},
         {0},
         {0.8f, true, false}},
        {"first frame on opacity 0.8 with a clip at 0.5",
         {0.8f, true, false},
         {Clip(0, false, true)},
         {0.5f},
         {0.4f, false, true}},
    };
    for (const Case& c : cases) {
        Set(group, c.before);
        // The group is shared by all cases, so each needs a new mixer: an old one would still hold
        // the defaults of the case before.
        MixerHarness mixer(track, c.clips);
        mixer.Frame(c.weights, &group);
        ExpectState(group, c.after, c.name);
    }
}

TEST_F(CanvasGroupTrackTest, ABoundObjectOfTheWrongKindOrDestroyedIsLeftAlone) {
    auto& other = world.Engine().CreateObject("Other");
    auto& image = other.AddComponent<engine::Image>();
    auto& groupOnOther = other.AddComponent<engine::CanvasGroup>();
    Set(groupOnOther, {0.3f, true, true});
    auto& doomed = world.Engine().CreateObject("Doomed").AddComponent<engine::CanvasGroup>();
    Set(doomed, {0.3f, true, true});
    // No engine step follows in this test, so the component is marked destroyed but still in
    // memory, and its values can be read below.
    world.Engine().DestroyImmediate(doomed.Owner());

    struct Case {
        std::string name;
        engine::Object* bound;
    };
    const Case cases[] = {
        {"an image", &image},
        {"the object that carries a canvas group, not the group", &other},
        {"nothing", nullptr},
        {"a destroyed canvas group", &doomed},
    };
    for (const Case& c : cases) {
        MixerHarness mixer(track, std::vector{Clip(1, false, false)});
        // At full weight the clip would turn a group it reached into {1, false, false}, so a wrong
        // binding cannot pass unnoticed.
        mixer.Frame({1}, c.bound);
        // The group sits on the same object as the image and is checked in every case: binding the
        // object itself must not make the mixer search it for a group.
        ExpectState(groupOnOther, {0.3f, true, true}, c.name);
        ExpectState(doomed, {0.3f, true, true}, c.name);
        EXPECT_EQ(image.GetColor(), engine::Color::White()) << c.name;
    }
}

TEST_F(CanvasGroupTrackTest, AValueWrittenByOtherCodeBecomesTheNewDefault) {
    struct Step {
        std::vector<float> weights;
        GroupState expected;
    };
    struct Case {
        std::string name;
        GroupState before;
        std::vector<Step> steps;
        GroupState written; // by other code, after the first frame
    };
    // Every clip here has opacity 0. In the first case 0.2 replaces the default 1, so the next
    // frame at 0.5 gives 0.5 * 0.2 = 0.1. In the second only blocksRaycasts differs from the
    // mixer's last write, so that flag alone becomes a new default and opacity returns to 1: each
    // field is tracked on its own.
    const std::vector<Case> cases = {
        {"opacity",
         {1, true, true},
         {{{0.5f}, {0.5f, false, false}}, {{0.5f}, {0.1f, false, false}}},
         {0.2f, false, false}},
        {"a flag set while a clip held it",
         {1, false, false},
         {{{1}, {0, false, false}}, {{0}, {1, true, false}}},
         {0, true, false}},
        {"the mixer's own last write is not a new default",
         {1, true, true},
         {{{0.5f}, {0.5f, false, false}}, {{0}, {1, true, true}}},
         {0.5f, false, false}},
    };
    for (const Case& c : cases) {
        Set(group, c.before);
        // One mixer for both frames, since it has to compare the group with what it wrote in the
        // first.
        MixerHarness mixer(track, std::vector{Clip(0, false, false)});
        mixer.Frame(c.steps[0].weights, &group);
        ExpectState(group, c.steps[0].expected, c.name + ", first frame");
        Set(group, c.written);
        mixer.Frame(c.steps[1].weights, &group);
        ExpectState(group, c.steps[1].expected, c.name + ", next frame");
    }
}

} // namespace

} // namespace zorvik
