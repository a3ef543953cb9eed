/*
 * Tests a PlayableGraph from building to evaluation: playables get their behaviour from a template
 * or from defaults, are joined through weighted inputs, and are driven through outputs that carry
 * a target object. Values holds plain data to find again at the other end of a connection, while
 * Recorder keeps what each ProcessFrame call received. Wrong use is expected to throw.
 */
#include "runtime/timeline/PlayableGraph.h"

#include "runtime/engine/GameObject.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace zorvik {

namespace {

using timeline::Playable;
using timeline::PlayableGraph;
using timeline::ScriptPlayable;

class Values : public timeline::PlayableBehaviour {
public:
    // The default 0 tells a fresh behaviour from one copied from a template.
    int value = 0;
};

// Records what each evaluation passed in.
class Recorder : public timeline::PlayableBehaviour {
public:
    void ProcessFrame(Playable playable, const timeline::FrameInfo& info,
                      engine::Object* playerData) override {
        std::vector<float> weights;
        // Covers unconnected inputs as well, so the list is as long as the playable's input count.
        for (int i = 0; i < playable.GetInputCount(); ++i)
            weights.push_back(playable.GetInputWeight(i));
        frames.push_back({info.time, playerData, weights});
    }
    struct Frame {
        double time;
        engine::Object* target;
        std::vector<float> weights;
    };
    std::vector<Frame> frames;
};

TEST(PlayableGraph, ScriptPlayablesCopyTheirTemplateOrStartFromDefaults) {
    PlayableGraph graph;
    Values templateValues;
    templateValues.value = 7;
    Playable copied = ScriptPlayable<Values>::Create(graph, templateValues);
    // Changed after Create, so the expected 7 proves that the playable has its own copy.
    templateValues.value = 8;
    // A number in place of a template gives a default behaviour with that many inputs.
    Playable fresh = ScriptPlayable<Values>::Create(graph, 3);

    EXPECT_EQ(dynamic_cast<Values*>(copied.Behaviour())->value, 7);
    EXPECT_EQ(copied.GetInputCount(), 0);
    EXPECT_EQ(dynamic_cast<Values*>(fresh.Behaviour())->value, 0);
    EXPECT_EQ(fresh.GetInputCount(), 3);
    EXPECT_EQ(graph.PlayableCount(), 2);
}

TEST(PlayableGraph, InputsCarryAWeightAndTheirSourcesBehaviour) {
    PlayableGraph graph;
    Playable mixer = ScriptPlayable<Recorder>::Create(graph, 2);
    Values values;
    values.value = 5;
    Playable clip = ScriptPlayable<Values>::Create(graph, values);
    // Uses input 1 and leaves input 0 empty, so the checks below can compare a connected input
    // with an unconnected one.
    graph.Connect(clip, mixer, 1, 0.25f);

    EXPECT_TRUE(mixer.GetInput(0).IsNull());
    EXPECT_EQ(mixer.GetInput(1), clip);
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(1), 0.25f);
    // An input's weight can be set even though nothing is connected to it.
    mixer.SetInputWeight(0, 0.5f);
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(0), 0.5f);
    EXPECT_EQ(mixer.GetInputBehaviour<Values>(1).value, 5);

    // A graph built wrongly fails loudly.
    EXPECT_THROW((void)mixer.GetInputBehaviour<Values>(0), std::logic_error);   // nothing connected
    EXPECT_THROW((void)mixer.GetInputBehaviour<Recorder>(1), std::logic_error); // another kind
    // The mixer has inputs 0 and 1, so 2 is the first index past the end.
    EXPECT_THROW((void)mixer.GetInputWeight(2), std::out_of_range);
    EXPECT_THROW(graph.Connect(clip, mixer, -1), std::out_of_range);
    PlayableGraph other;
    // clip belongs to graph, and a connection must stay within one graph.
    EXPECT_THROW(other.Connect(clip, ScriptPlayable<Recorder>::Create(other, 1), 0), std::invalid_argument);
    EXPECT_THROW((void)Playable().Behaviour(), std::logic_error);
}

TEST(PlayableGraph, EvaluateDrivesEachOutputWithItsTargetUntilTheTargetIsDestroyed) {
    testing_support::World world;
    auto& target = world.Engine().CreateObject("Target");
    PlayableGraph graph;
    Playable first = ScriptPlayable<Recorder>::Create(graph, 1);
    Playable second = ScriptPlayable<Recorder>::Create(graph, 0);
    graph.Connect(ScriptPlayable<Values>::Create(graph), first, 0, 0.75f);
    graph.AddOutput(first, &target);
    graph.AddOutput(second, nullptr);

    graph.Evaluate({1.5, 0.1});
    // Destroyed between two evaluations: the output must go on being evaluated, with a null target
    // from then on.
    world.Engine().DestroyImmediate(target);
    graph.Evaluate({2.0, 0.1});

    const auto& frames = dynamic_cast<Recorder*>(first.Behaviour())->frames;
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].time, 1.5);
    EXPECT_EQ(frames[0].target, &target);
    EXPECT_EQ(frames[0].weights, std::vector<float>{0.75f});
    EXPECT_EQ(frames[1].target, nullptr);
    const auto& unbound = dynamic_cast<Recorder*>(second.Behaviour())->frames;
    // An output added without a target is still evaluated each time.
    ASSERT_EQ(unbound.size(), 2u);
    EXPECT_EQ(unbound[0].target, nullptr);
}

} // namespace

} // namespace zorvik
