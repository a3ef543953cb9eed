/*
 * Checks the two UI tracks from their registered names down to the playables they make. The first
 * test looks each track up by name and compares its declaration, clip and mixer with a table of
 * expected types. The second loads authored values into clips, makes playables from them in a
 * graph, and then changes the clips, so that the values read back show whether a playable holds
 * its own copy.
 */
#include "runtime/engine/Fields.h"
#include "runtime/timeline/TrackRegistry.h"
#include "support/TypeOf.h"
#include "support/World.h"
#include "uieffects/CanvasGroupMixerBehaviour.h"
#include "uieffects/CanvasGroupTrack.h"
#include "uieffects/ImageColorMixerBehaviour.h"
#include "uieffects/ImageColorTrack.h"
#include "uieffects/UiEffects.h"

#include <gtest/gtest.h>
#include <memory>
#include <typeindex>

namespace zorvik {

namespace {

TEST(UiTracks, DeclareTheirClipAndBindingTypesAndColour) {
    // Registration has to come first, because the loop below creates the tracks from the registry
    // by name alone.
    RegisterUiEffects();
    struct Case {
        const char* name;
        std::type_index clip, binding, mixer;
    };
    const Case cases[] = {
        {"CanvasGroupTrack", typeid(CanvasGroupClip), typeid(engine::CanvasGroup),
         typeid(CanvasGroupMixerBehaviour)},
        {"ImageColorTrack", typeid(ImageColorClip), typeid(engine::Image), typeid(ImageColorMixerBehaviour)},
    };
    for (const Case& c : cases) {
        auto track = timeline::TrackRegistry::Instance().Create(c.name);
        ASSERT_NE(track, nullptr) << c.name;
        const timeline::TrackDeclaration& declaration = track->Declaration();
        EXPECT_EQ(declaration.clipType, c.clip) << c.name;
        EXPECT_EQ(declaration.bindingType, c.binding) << c.name;
        EXPECT_FLOAT_EQ(declaration.displayColor.r, 0.855f) << c.name;
        EXPECT_FLOAT_EQ(declaration.displayColor.g, 0.8623f) << c.name;
        EXPECT_FLOAT_EQ(declaration.displayColor.b, 0.87f) << c.name;

        auto clip = track->CreateClip();
        EXPECT_EQ(testing_support::TypeOf(clip.get()), c.clip) << c.name;
        // The clip arrives through a general asset pointer, so the capabilities are reached by a
        // cast; it gives null if the clip lacks the interface, hence the assertion before the
        // call.
        auto* caps = dynamic_cast<timeline::IClipAsset*>(clip.get());
        ASSERT_NE(caps, nullptr) << c.name;
        EXPECT_EQ(caps->ClipCapabilities(), timeline::ClipCaps::Blending) << c.name;

        timeline::PlayableGraph graph;
        // Three inputs are requested without connecting a clip, so the count checked below comes
        // from the mixer's creation alone.
        timeline::Playable mixer = track->CreateTrackMixer(graph, nullptr, 3);
        EXPECT_EQ(mixer.GetInputCount(), 3) << c.name;
        EXPECT_EQ(testing_support::TypeOf(mixer.Behaviour()), c.mixer) << c.name;
    }
}

TEST(UiClips, PlayablesCopyTheTemplateTakenFromTheAuthoredValues) {
    CanvasGroupClip group;
    EXPECT_EQ(group.template_.alpha, 0);
    EXPECT_FALSE(group.template_.blocksRaycasts);
    EXPECT_FALSE(group.template_.interactable);
    // blocksRaycasts is left out on purpose: it must keep its default of false while the other two
    // fields change. 0.75 is exact in binary, so the later comparison with 0.75f needs no
    // tolerance.
    ASSERT_TRUE(group.Deserialize(engine::Fields({{"alpha", 0.75}, {"interactable", true}})).Ok());
    ImageColorClip image;
    EXPECT_EQ(image.template_.color, (engine::Color{0, 0, 0, 0}));
    ASSERT_TRUE(image.Deserialize(engine::Fields({{"color", std::vector<double>{0.1, 0.2, 0.3, 0.4}}})).Ok());

    timeline::PlayableGraph graph;
    timeline::Playable groupPlayable = group.CreatePlayable(graph, nullptr);
    timeline::Playable imagePlayable = image.CreatePlayable(graph, nullptr);
    group.template_.alpha = 0; // later edits of the clip do not reach a playable already made
    image.template_.color = {};

    EXPECT_EQ(groupPlayable.GetInputCount(), 0);
    // Casting to a reference throws std::bad_cast if the playable carries another behaviour, which
    // fails the test instead of reading wrong memory.
    const auto& groupValues = dynamic_cast<CanvasGroupBehaviour&>(*groupPlayable.Behaviour());
    EXPECT_EQ(groupValues.alpha, 0.75f);
    EXPECT_FALSE(groupValues.blocksRaycasts);
    EXPECT_TRUE(groupValues.interactable);
    EXPECT_EQ(dynamic_cast<ImageColorBehaviour&>(*imagePlayable.Behaviour()).color,
              (engine::Color{0.1f, 0.2f, 0.3f, 0.4f}));
}

} // namespace

} // namespace zorvik
