/*
 * Checks how an ImageColorTrack mixer blends clip colours into a UI image, which objects it
 * accepts, and when it takes over a colour set elsewhere. A test gives the image a colour,
 * evaluates frames through a MixerHarness and compares all four channels. The image's colour at
 * the first frame is the default that fills up the clips' weights, and it stays so across frames
 * of the same harness until other code visibly changes the colour.
 */
#include "uieffects/ImageColorTrack.h"

#include "MixerHarness.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "support/World.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using engine::Color;
using uieffects_testing::MixerHarness;

ImageColorClip Clip(Color color) {
    ImageColorClip clip;
    clip.template_.color = color;
    return clip;
}

void ExpectColor(Color got, Color expected, const std::string& name) {
    EXPECT_NEAR(got.r, expected.r, 1e-6) << name;
    EXPECT_NEAR(got.g, expected.g, 1e-6) << name;
    EXPECT_NEAR(got.b, expected.b, 1e-6) << name;
    EXPECT_NEAR(got.a, expected.a, 1e-6) << name;
}

// An image of a kind derived from the UI image still binds.
class FancyImage : public engine::ComponentOf<FancyImage, engine::Image> {};

const Color Red{1, 0, 0, 1}, Blue{0, 0, 1, 1}, White{1, 1, 1, 1};

class ImageColorTrackTest : public ::testing::Test {
protected:
    testing_support::World world;
    ImageColorTrack track;
};

TEST_F(ImageColorTrackTest, OneFrameBlendsTheClipsAgainstTheImagesOwnColour) {
    struct Case {
        std::string name;
        Color before;
        std::vector<ImageColorClip> clips;
        std::vector<float> weights;
        Color after;
    };
    // Alpha is blended like the other channels. Red and blue at 0.25 each over a transparent
    // default give alpha 0.25 + 0.25 + 0.5 * 0 = 0.5; red at 0.5 over white gives green 0.5 * 0 +
    // 0.5 * 1 = 0.5.
    const std::vector<Case> cases = {
        {"no clip under the playhead: the default",
         {0.2f, 0.4f, 0.6f, 0.8f},
         {Clip(Red)},
         {0},
         {0.2f, 0.4f, 0.6f, 0.8f}},
        {"first frame on white: white is the default", White, {Clip(Red)}, {0.5f}, {1, 0.5f, 0.5f, 1}},
        {"one clip at full weight", White, {Clip({0.1f, 0.2f, 0.3f, 0.4f})}, {1}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"cross-fade 0.3/0.7", White, {Clip(Red), Clip(Blue)}, {0.3f, 0.7f}, {0.3f, 0, 0.7f, 1}},
        {"two partial clips and the default share the rest",
         {0, 0, 0, 0},
         {Clip(Red), Clip(Blue)},
         {0.25f, 0.25f},
         {0.25f, 0, 0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        // A new image for each case, so no colour is carried over from the one before.
        auto& image = world.Engine().CreateObject(c.name).AddComponent<engine::Image>();
        image.SetColor(c.before);
        MixerHarness mixer(track, c.clips);
        mixer.Frame(c.weights, &image);
        ExpectColor(image.GetColor(), c.after, c.name);
    }
}

TEST_F(ImageColorTrackTest, BindsImagesAndTheirDerivedKindsOnly) {
    auto& fancy = world.Engine().CreateObject("Fancy").AddComponent<FancyImage>();
    auto& holder = world.Engine().CreateObject("Holder");
    auto& plain = holder.AddComponent<engine::Image>();
    auto& group = holder.AddComponent<engine::CanvasGroup>();
    auto& doomed = world.Engine().CreateObject("Doomed").AddComponent<engine::Image>();
    world.Engine().DestroyImmediate(doomed.Owner());

    // Shows that the clip does take effect at full weight, so the unchanged colours below mean a
    // refused binding and not an idle mixer.
    MixerHarness(track, std::vector{Clip(Red)}).Frame({1}, &fancy);
    ExpectColor(fancy.GetColor(), Red, "derived image");

    struct Case {
        std::string name;
        engine::Object* bound;
    };
    const Case cases[] = {{"a canvas group", &group},
                          {"the image's object", &holder},
                          {"nothing", nullptr},
                          {"destroyed", &doomed}};
    for (const Case& c : cases) {
        MixerHarness(track, std::vector{Clip(Red)}).Frame({1}, c.bound);
        // Neither image was given a colour, so both must still have their initial white; red from
        // the clip would show at once.
        ExpectColor(plain.GetColor(), White, c.name);
        ExpectColor(doomed.GetColor(), White, c.name);
        EXPECT_EQ(group.alpha, 1) << c.name;
    }
}

TEST_F(ImageColorTrackTest, AColourSetByOtherCodeBecomesTheNewDefault) {
    auto& image = world.Engine().CreateObject("Image").AddComponent<engine::Image>();
    MixerHarness mixer(track, std::vector{Clip(Red)});
    mixer.Frame({0.5f}, &image);
    ExpectColor(image.GetColor(), {1, 0.5f, 0.5f, 1}, "first frame");

    // Differs clearly from the mixer's last write, so blue replaces white as the default: half red
    // and half blue give {0.5, 0, 0.5, 1}.
    image.SetColor(Blue);
    mixer.Frame({0.5f}, &image);
    ExpectColor(image.GetColor(), {0.5f, 0, 0.5f, 1}, "after other code set blue");

    // A change too small to tell from the mixer's own write is not taken as a new default.
    image.SetColor(image.GetColor() + Color{0.5e-5f, 0, 0, 0});
    // Weight 0 shows the bare default. Had the nudged colour been taken over, the result would
    // stay near {0.5, 0, 0.5, 1} instead of returning to blue.
    mixer.Frame({0}, &image);
    ExpectColor(image.GetColor(), Blue, "nudged");
}

} // namespace

} // namespace zorvik
