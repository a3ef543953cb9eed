#pragma once

#include "runtime/engine/Component.h"
#include "runtime/timeline/PlayableGraph.h"
#include "runtime/timeline/TimelineAsset.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorvik::timeline {

// Plays a timeline on its object's subtree with the engine's scaled time. Each frame while playing it sets
// every clip's weight for the current time and runs every track's mixer once, then advances; at the end it
// evaluates the last instant, stops, and leaves the bound objects as the mixers last wrote them.
//
// Fields: "timeline" names a built-in timeline of the TimelineLibrary; "playOnAwake" (default true) plays it
// from the beginning whenever its object is shown (so a pooled, reused element plays it anew), and at the
// latest when the component starts. Play evaluates time 0 at once, so the first frame that shows the object
// shows the timeline's start; time advances from the next frame on. A cloned player keeps its timeline and
// starts from the beginning.
class TimelinePlayer : public engine::ComponentOf<TimelinePlayer> {
public:
    TimelinePlayer() = default;
    TimelinePlayer(const TimelinePlayer& other);

    void Deserialize(const engine::Fields& fields) override;
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;

    // Replaces the timeline; playback stops and the graph is built anew on the next Play.
    void SetTimeline(std::shared_ptr<const TimelineAsset> timeline);
    [[nodiscard]] const TimelineAsset* Timeline() const { return _timeline.get(); }
    void SetPlayOnAwake(bool playOnAwake) { _playOnAwake = playOnAwake; }

    // Plays from time 0, evaluated within the call; without a timeline it does nothing.
    void Play();
    // Stops where it is; the bound objects keep their values.
    void Stop() { _playing = false; }
    [[nodiscard]] bool IsPlaying() const { return _playing; }
    [[nodiscard]] double Time() const { return _time; }
    void SetTime(double time) { _time = time; }
    // Sets the weights for the current time (clamped to the timeline) and runs the mixers once.
    void Evaluate();

    // The weight clip `clip` of track `track` had at the last evaluation; 0 before the first one.
    [[nodiscard]] float ClipWeightOf(int track, int clip) const;

private:
    void Build();

    std::string _timelineName;
    bool _playOnAwake = true;
    std::shared_ptr<const TimelineAsset> _timeline;

    std::unique_ptr<PlayableGraph> _graph;
    std::vector<Playable> _mixers;
    double _time = 0;
    bool _playing = false;
    bool _hasPlayed = false;
    // The frame that first shows time 0; time advances in the frames after it.
    std::uint64_t _playFrame = 0;
};

} // namespace zorvik::timeline
