/*
 * Tests timelines from their JSON text to the weights a track mixer receives, with a probe track
 * made for the purpose. ParseTimeline builds the asset, a TimelinePlayer turns it into a graph and
 * moves the playhead, and ProbeMixer writes each evaluation into the ProbeBinding its track is
 * bound to, where the tests read it. ProbeTrack must be in the TrackRegistry before JSON that
 * names it is parsed; the fixture does this in SetUp.
 */
#include "runtime/timeline/TimelinePlayer.h"

#include "runtime/engine/Fields.h"
#include "runtime/timeline/ClipValues.h"
#include "runtime/timeline/IClipAsset.h"
#include "runtime/timeline/TimelineLibrary.h"
#include "runtime/timeline/TrackRegistry.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using timeline::ClipCaps;
using timeline::Playable;
using timeline::PlayableGraph;

// What a probe track's mixer saw at each frame: the time and every clip's weight times its level.
class ProbeBinding : public engine::ComponentOf<ProbeBinding> {
public:
    struct Frame {
        double time;
        std::vector<float> weighted;
    };
    std::vector<Frame> frames;
};

class ProbeBehaviour : public timeline::PlayableBehaviour {
public:
    // With the default 1, the recorded product is simply the clip's weight.
    float level = 1;
};

class ProbeMixer : public timeline::PlayableBehaviour {
public:
    void ProcessFrame(Playable playable, const timeline::FrameInfo& info,
                      engine::Object* playerData) override {
        // A track bound to nothing, or to another kind of object, records no frame.
        auto* probe = dynamic_cast<ProbeBinding*>(playerData);
        if (!probe)
            return;
        ProbeBinding::Frame frame{info.time, {}};
        // Takes every input to be connected to a ProbeBehaviour, since GetInputBehaviour throws
        // for an empty input or another kind.
        for (int i = 0; i < playable.GetInputCount(); ++i)
            frame.weighted.push_back(playable.GetInputWeight(i) *
                                     playable.GetInputBehaviour<ProbeBehaviour>(i).level);
        probe->frames.push_back(frame);
    }
};

class ProbeClip : public timeline::PlayableAsset, public timeline::IClipAsset {
public:
    // Deserialize fills this template, and CreatePlayable hands it to the graph to be copied, so
    // playables made from one clip do not share state.
    ProbeBehaviour template_;
    Playable CreatePlayable(PlayableGraph& graph, engine::GameObject*) const override {
        return timeline::ScriptPlayable<ProbeBehaviour>::Create(graph, template_);
    }
    [[nodiscard]] ClipCaps ClipCapabilities() const override { return ClipCaps::Blending; }
    base::Status Deserialize(const engine::Fields& values) override {
        timeline::ClipValues reader(values, {"level"});
        // Accepts 0 to 10. The reader collects a problem, such as a wrong type or a name other
        // than level, and Result returns it.
        reader.Number("level", template_.level, 0, 10);
        return reader.Result();
    }
};

class ProbeTrack : public timeline::TrackAssetOf<ProbeClip, ProbeBinding> {
public:
    ProbeTrack() : TrackAssetOf({0.1f, 0.2f, 0.3f}) {}
    // The mixer has one input for each clip of the track, in the order of the JSON.
    Playable CreateTrackMixer(PlayableGraph& graph, engine::GameObject*, int inputCount) const override {
        return timeline::ScriptPlayable<ProbeMixer>::Create(graph, inputCount);
    }
};

class TimelinePlayerTest : public ::testing::Test {
protected:
    // Runs before every test of the fixture, so the same name is registered again and again.
    void SetUp() override { timeline::TrackRegistry::Instance().Register<ProbeTrack>("ProbeTrack"); }

    std::shared_ptr<const timeline::TimelineAsset> Parse(const std::string& json) {
        auto parsed = timeline::ParseTimeline("Test", json);
        EXPECT_TRUE(parsed.Ok()) << parsed.Error();
        // Returns null after a failed parse; the test has been marked as failed by then but goes
        // on.
        return parsed.Ok() ? parsed.Value() : nullptr;
    }

    testing_support::World world;
};

// A (0..2, ease-in 0.5) overlaps B (1..3), so they cross-fade over 1..2; C (4..5) eases out over its last
// half second; D on a second track spans the whole timeline.
const char* const Overlapping = R"({"format": 1, "tracks": [
    {"type": "ProbeTrack", "binding": "Panel", "clips": [
        {"start": 0, "duration": 2, "easeIn": 0.5},
        {"start": 1, "duration": 2},
        {"start": 4, "duration": 1, "easeOut": 0.5}]},
    {"type": "ProbeTrack", "binding": "Panel/Inner", "clips": [{"start": 0, "duration": 5, "values": {"level": 2}}]}
]})";

TEST_F(TimelinePlayerTest, WeightsOfOverlappingAndEasedClipsAtEachTime) {
    auto& root = world.Engine().CreateObject("Root");
    // The binding names in the JSON are paths below the player's object: Panel is a child of Root,
    // and Panel/Inner a child of that.
    auto& panel = world.Engine().CreateObject("Panel", &root).AddComponent<ProbeBinding>();
    auto& inner = world.Engine().CreateObject("Inner", &panel.Owner()).AddComponent<ProbeBinding>();
    auto& player = root.AddComponent<timeline::TimelinePlayer>();
    player.SetTimeline(Parse(Overlapping));
    ASSERT_NE(player.Timeline(), nullptr);
    EXPECT_EQ(player.Timeline()->duration, 5);

    struct Case {
        double time;
        std::vector<float> weights; // A, B, C
    };
    // At 0.25 A is halfway through its 0.5 s ease-in, hence 0.5. At 1.25 a quarter of the
    // cross-fade over 1..2 has passed, so B has 0.25 and A the remaining 0.75. A clip no longer
    // counts at its own end, as B shows at 3, except at the end of the timeline: D keeps weight 1
    // at 5, while C is 0 there because its ease-out is complete.
    const Case cases[] = {
        {0, {0, 0, 0}},
        {0.25, {0.5f, 0, 0}},
        {0.5, {1, 0, 0}},
        {1, {1, 0, 0}},
        {1.25, {0.75f, 0.25f, 0}},
        {1.5, {0.5f, 0.5f, 0}},
        {1.75, {0.25f, 0.75f, 0}},
        {2, {0, 1, 0}},
        {3, {0, 0, 0}},
        {4.5, {0, 0, 1}},
        {4.75, {0, 0, 0.5f}},
        {5, {0, 0, 0}},
        {9, {0, 0, 0}}, // past the end the last instant is evaluated
        {-1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        player.SetTime(c.time);
        player.Evaluate();
        ASSERT_FALSE(panel.frames.empty());
        const auto& seen = panel.frames.back().weighted;
        ASSERT_EQ(seen.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(seen[i], c.weights[i], 1e-6) << "clip " << i << " at " << c.time;
            // The player's own answer for track 0 must agree with what the mixer was given.
            EXPECT_FLOAT_EQ(player.ClipWeightOf(0, int(i)), seen[i]);
        }
        // D has no ease, so its value stays 2 at every time, including -1 and 9, which are held to
        // the timeline's range.
        EXPECT_EQ(inner.frames.back().weighted, std::vector<float>{2}) << c.time; // weight 1 x level 2
    }
    // One frame per case shows that Evaluate runs the mixer once and that SetTime alone does not
    // run it.
    EXPECT_EQ(panel.frames.size(), std::size(cases));
    EXPECT_EQ(inner.frames.size(), std::size(cases));
}

// Where more than two clips overlap, or one lies inside another, the later ones are layered over the earlier
// ones and the weights of the clips under the playhead still add up to 1.
TEST_F(TimelinePlayerTest, WeightsOfNestedAndTripleOverlapsAddUpToOne) {
    auto& root = world.Engine().CreateObject("Root");
    auto& probe = root.AddComponent<ProbeBinding>();
    auto& player = root.AddComponent<timeline::TimelinePlayer>();
    struct Case {
        std::string name;
        std::string clips;
        double time;
        std::vector<float> weights;
    };
    // Nested: B (1..2) inside A (0..4) blends in over its whole length; A takes what B leaves.
    const std::string nested = R"({"start": 0, "duration": 4}, {"start": 1, "duration": 1})";
    // Triple: B (1..3) blends in until A (0..2) ends, C (1.5..3.5) until B ends.
    const std::string triple =
        R"({"start": 0, "duration": 2}, {"start": 1, "duration": 2}, {"start": 1.5, "duration": 2})";
    // The same three authored in another order: input i stays clip i, the layering follows the starts.
    const std::string shuffled =
        R"({"start": 1.5, "duration": 2}, {"start": 0, "duration": 2}, {"start": 1, "duration": 2})";
    // The weights follow from the latest start downwards: each clip takes its blend share of what
    // the later ones leave. In the triple at 1.75, C takes 1/6 and leaves 5/6; B takes 0.75 of
    // that, 0.625, and A gets the last 0.25 of it, about 0.208. At 2, B's blend is complete, C is
    // at 0.5 / 1.5 = 1/3, and B has the other 2/3.
    const Case cases[] = {
        {"nested, before B", nested, 0.5, {1, 0}},
        {"nested, a quarter into B", nested, 1.25, {0.75f, 0.25f}},
        {"nested, late in B", nested, 1.75, {0.25f, 0.75f}},
        {"nested, after B", nested, 2.5, {1, 0}},
        // B at 0.75 of its blend, C at 0.25 / 1.5 of its blend (until B ends at 3).
        {"triple, all three", triple, 1.75, {0.25f * 5 / 6, 0.75f * 5 / 6, 1.0f / 6}},
        {"triple, as A ends", triple, 2, {0, 1 - 1.0f / 3, 1.0f / 3}},
        {"triple, as B ends", triple, 3, {0, 0, 1}},
        {"shuffled, all three", shuffled, 1.75, {1.0f / 6, 0.25f * 5 / 6, 0.75f * 5 / 6}},
    };
    for (const Case& c : cases) {
        // The track names no binding, so it is bound to the player's own object, which holds the
        // probe.
        player.SetTimeline(
            Parse(R"({"format": 1, "tracks": [{"type": "ProbeTrack", "clips": [)" + c.clips + "]}]}"));
        player.SetTime(c.time);
        player.Evaluate();
        // The probe keeps the frames of earlier cases too, so only the last one belongs to this
        // case.
        const auto& seen = probe.frames.back().weighted;
        ASSERT_EQ(seen.size(), c.weights.size()) << c.name;
        float sum = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i], c.weights[i], 1e-6) << c.name << ", clip " << i;
            sum += seen[i];
        }
        // Every time in the table lies within at least one clip and no clip has an ease, so
        // nothing may be lost from the sum.
        EXPECT_NEAR(sum, 1, 1e-6) << c.name;
    }
}

TEST_F(TimelinePlayerTest, PlaysWithEngineTimeOneMixerCallPerFrameAndHoldsTheEnd) {
    auto& root = world.Engine().CreateObject("Root");
    auto& probe = root.AddComponent<ProbeBinding>();
    auto& player = root.AddComponent<timeline::TimelinePlayer>();
    // The ease-in is as long as the clip, so the weight equals the time and the two lists below
    // mirror each other.
    player.SetTimeline(Parse(R"({"format": 1, "tracks": [{"type": "ProbeTrack",
        "clips": [{"start": 0, "duration": 1, "easeIn": 1}]}]})"));

    world.Step(0.25); // starts and plays on awake
    EXPECT_TRUE(player.IsPlaying());
    // Seven steps in all give 1.75 s, well past the 1 s timeline, to show that the mixer is left
    // alone after the end.
    for (int frame = 0; frame < 6; ++frame)
        world.Step(0.25);

    std::vector<double> times;
    std::vector<float> weights;
    for (const auto& frame : probe.frames) {
        times.push_back(frame.time);
        weights.push_back(frame.weighted.at(0));
    }
    // The first step evaluates time 0 without moving on, so the end is reached in the fifth step,
    // and the last two add no frame.
    EXPECT_EQ(times, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(weights, (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
    EXPECT_FALSE(player.IsPlaying());

    // Scaled time: a stopped clock holds the playhead.
    player.Play();
    world.Engine().SetTimeScale(0);
    world.Step(0.25);
    world.Step(0.25);
    // Play after the end began again from 0, and the two steps added no scaled time to it.
    EXPECT_EQ(player.Time(), 0);
    EXPECT_EQ(probe.frames.back().time, 0);
}

// What each present shows of the probe: the time of the mixer's last evaluation, or nothing while it is
// hidden.
class PresentRecorder : public engine::FrontEnd {
public:
    // Keeps only a reference, so the probe has to outlive the recorder's use as front end.
    explicit PresentRecorder(const ProbeBinding& probe) : _probe(probe) {}
    void PollInput(engine::Engine&) override {}
    void Present(engine::Engine&) override {
        shown.push_back(
            _probe.Owner().ActiveInHierarchy() && !_probe.frames.empty() ? _probe.frames.back().time : -1);
    }
    // One entry per Present. -1 marks a hidden or not yet evaluated probe and cannot be mistaken
    // for a playhead time, which is never below 0.
    std::vector<double> shown;

private:
    const ProbeBinding& _probe;
};

// Shown in the middle of a frame (by an update system, as a patch message shows a box) or between two frames,
// the object's first presented frame is the timeline's time 0, and time moves on from the next frame.
TEST_F(TimelinePlayerTest, APlayerStartsInTheFrameItsObjectIsShown) {
    for (bool midFrame : {true, false}) {
        SCOPED_TRACE(midFrame ? "shown mid-frame" : "shown between frames");
        auto& box = world.Engine().CreateObject("Box");
        auto& probe = box.AddComponent<ProbeBinding>();
        auto player = std::make_unique<timeline::TimelinePlayer>();
        player->SetTimeline(Parse(
            R"({"format": 1, "tracks": [{"type": "ProbeTrack", "clips": [{"start": 0, "duration": 0.5}]}]})"));
        // Hidden before the player is added, so the player cannot start until the box is shown.
        box.SetActive(false);
        box.AddComponent(std::move(player));
        PresentRecorder recorder(probe);
        world.Engine().SetFrontEnd(&recorder);
        world.Step(0.25);
        world.Step(0.25);
        int frame = 0;
        int system = world.Engine().AddSystem(engine::Engine::Phase::Update, [&] {
            // The count comes first in the condition, so it goes up in both variants; the box is
            // shown only in the first frame after the system was added.
            if (++frame == 1 && midFrame)
                box.SetActive(true);
        });
        world.Step(0.25);
        if (!midFrame)
            box.SetActive(true);
        for (int i = 0; i < 4; ++i)
            world.Step(0.25);
        // The system refers to locals of this pass and the engine outlives them, so it is removed
        // before they go; the recorder is taken off for the same reason.
        world.Engine().RemoveSystem(system);
        world.Engine().SetFrontEnd(nullptr);
        // Seven steps, the first two hidden. Shown during the third, the box is presented at time
        // 0 in that same frame; shown after it, the third is still hidden and time 0 comes in the
        // fourth. The timeline is 0.5 s long, so it then holds 0.5.
        const std::vector<double> expected = midFrame ? std::vector<double>{-1, -1, 0, 0.25, 0.5, 0.5, 0.5}
                                                      : std::vector<double>{-1, -1, -1, 0, 0.25, 0.5, 0.5};
        EXPECT_EQ(recorder.shown, expected);
        world.Engine().DestroyImmediate(box);
    }
}

TEST_F(TimelinePlayerTest, AClonedPlayerPlaysItsOwnCopyFromTheStart) {
    auto& box = world.Engine().CreateObject("Box");
    box.AddComponent<ProbeBinding>();
    box.AddComponent<timeline::TimelinePlayer>().SetTimeline(Parse(
        R"({"format": 1, "tracks": [{"type": "ProbeTrack", "clips": [{"start": 0, "duration": 1}]}]})"));
    world.Step(0.5);
    world.Step(0.5);
    // The original has been evaluated at 0 and 0.5 by now. The next step takes it to 1, while the
    // copy, starting in that step, is evaluated at 0.
    auto& copy = world.Engine().Clone(box, nullptr);
    world.Step(0.5);

    // The copy's track is bound to the copy's own probe, so the two players do not write into the
    // same list.
    auto* copiedProbe = copy.GetComponent<ProbeBinding>();
    ASSERT_FALSE(copiedProbe->frames.empty());
    EXPECT_EQ(copiedProbe->frames.back().time, 0);
    EXPECT_EQ(box.GetComponent<ProbeBinding>()->frames.back().time, 1);
}

TEST_F(TimelinePlayerTest, UnknownTimelinesAndMissingBindingsAreLogged) {
    timeline::TimelineLibrary::Instance().Register("Broken",
                                                   R"({"format": 1, "tracks": [{"type": "Nope"}]})");
    timeline::TimelineLibrary::Instance().Register("Unbound", R"({"format": 1, "tracks": [
        {"type": "ProbeTrack", "binding": "Missing/Child", "clips": [{"start": 0, "duration": 1}]}]})");
    struct Case {
        std::string timeline;
        std::string line;
    };
    // The three stages at which playing can fail: the name is not in the library, the text is
    // refused by the parser, or the timeline parses but a track's object is not found.
    const Case cases[] = {
        {"NoSuch", "Timeline \"NoSuch\" on \"Holder\" cannot be played: no built-in timeline \"NoSuch\""},
        {"Broken", "Timeline \"Broken\" on \"Holder\" cannot be played: Broken.tracks[0]: unknown track type "
                   "\"Nope\""},
        {"Unbound",
         "Timeline \"Unbound\" on \"Holder\": no object \"Missing/Child\" to bind a ProbeTrack to"},
    };
    for (const Case& c : cases) {
        // Each case counts only its own lines, so those of the case before are dropped.
        world.Log().Clear();
        auto& holder = world.Engine().CreateObject("Holder");
        // Fields first, as a template gives them.
        auto player = std::make_unique<timeline::TimelinePlayer>();
        player->Deserialize(engine::Fields({{"timeline", c.timeline}}));
        holder.AddComponent(std::move(player));
        // Two steps, so a message repeated every frame would be counted twice and fail the test.
        world.Step(0.1);
        world.Step(0.1);
        EXPECT_EQ(world.Log().Count(c.line), 1u) << c.timeline;
        world.Engine().DestroyImmediate(holder);
    }
}

TEST(ParseTimeline, RefusesMalformedTimelinesSayingWhere) {
    // This is a plain TEST without the fixture, so it registers the track itself; otherwise the
    // clip cases would not get past the track type.
    timeline::TrackRegistry::Instance().Register<ProbeTrack>("ProbeTrack");
    // Wraps the fields of one clip in an otherwise valid timeline, so the expected error can come
    // only from those fields.
    auto clip = [](const std::string& fields) {
        return R"({"format": 1, "tracks": [{"type": "ProbeTrack", "clips": [{)" + fields + "}]}]}";
    };
    struct Case {
        std::string json;
        std::string error;
    };
    // Two rows rest on arithmetic: 1e308 + 1e308 overflows a double to infinity, so the clip has
    // no finite end, and eases of 0.6 and 0.5 add up to 1.1 in a clip of length 1. The path at the
    // start of each error names the exact track, clip and field, counted from 0.
    const Case cases[] = {
        {"{", "T: not valid JSON"},
        {R"({"format": 2, "tracks": []})", "T: unknown format version"},
        {R"({"format": 1})", "T: missing \"tracks\""},
        {R"({"format": 1, "tracks": [{"type": 3}]})", "T.tracks[0].type: expected a string"},
        {R"({"format": 1, "tracks": [{"type": "ProbeTrack", "binding": 1}]})",
         "T.tracks[0].binding: expected a string"},
        {clip(R"("duration": 1)"), "T.tracks[0].clips[0]: missing \"start\""},
        {clip(R"("start": -1, "duration": 1)"),
         "T.tracks[0].clips[0].start: expected a time of 0 or more seconds"},
        {clip(R"("start": 0, "duration": 0)"), "T.tracks[0].clips[0]: a clip needs a finite length above 0"},
        {clip(R"("start": 1e308, "duration": 1e308)"),
         "T.tracks[0].clips[0]: a clip needs a finite length above 0"},
        {clip(R"("start": 0, "duration": 1, "easeIn": 0.6, "easeOut": 0.5)"),
         "T.tracks[0].clips[0]: ease-in and ease-out are longer than the clip"},
        {clip(R"("start": 0, "duration": 1, "values": [1])"),
         "T.tracks[0].clips[0].values: expected an object"},
        {clip(R"("start": 0, "duration": 1, "values": {"a": null})"),
         "T.tracks[0].clips[0].values.a: unsupported field value"},
        {R"({"format": 1, "duration": -2, "tracks": []})",
         "T.duration: expected a time of 0 or more seconds"},
        {clip(R"("start": 0, "duration": 1, "values": {"levl": 1})"),
         "T.tracks[0].clips[0].values.levl: not a value of this clip, which takes level"},
        {clip(R"("start": 0, "duration": 1, "values": {"level": "high"})"),
         "T.tracks[0].clips[0].values.level: expected a number from 0 to 10"},
        {clip(R"("start": 0, "duration": 1, "values": {"level": 11})"),
         "T.tracks[0].clips[0].values.level: expected a number from 0 to 10"},
    };
    for (const Case& c : cases) {
        auto parsed = timeline::ParseTimeline("T", c.json);
        ASSERT_FALSE(parsed.Ok()) << c.json;
        // Only the start of the message is compared, so details that follow it, such as those on
        // invalid JSON, may vary.
        EXPECT_EQ(parsed.Error().substr(0, c.error.size()), c.error) << parsed.Error();
    }
}

} // namespace

} // namespace zorvik
