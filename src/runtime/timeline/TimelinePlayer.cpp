/*
 * Plays one timeline on the object that owns this component. The timeline is loaded by name in
 * Awake or handed over through SetTimeline, and the graph is built from it when first needed. Play
 * evaluates time 0, then Update adds each frame's delta and evaluates again until the duration is
 * reached. Evaluate sets the clip weights on the mixers before it runs the graph, and relies on
 * `_mixers` having one entry per track in the same order.
 */
#include "runtime/timeline/TimelinePlayer.h"

#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/timeline/TimelineLibrary.h"

#include <algorithm>

namespace zorvik::timeline {

// A copy shares the timeline but not the graph, mixers or play state, because the graph was built
// for the other component's owner and its bound objects.
TimelinePlayer::TimelinePlayer(const TimelinePlayer& other)
    : ComponentOf<TimelinePlayer>(other), _timelineName(other._timelineName),
      _playOnAwake(other._playOnAwake), _timeline(other._timeline) {}

void TimelinePlayer::Deserialize(const engine::Fields& fields) {
    _timelineName = fields.Text("timeline");
    _playOnAwake = fields.Bool("playOnAwake", true);
}

void TimelinePlayer::Awake() {
    // A timeline that is already set, by SetTimeline or by copying, takes precedence over the
    // name.
    if (_timeline || _timelineName.empty())
        return;
    auto loaded = TimelineLibrary::Instance().Load(_timelineName);
    if (!loaded) {
        base::Log::Error(fmt::format("Timeline \"{}\" on \"{}\" cannot be played: {}", _timelineName,
                                     Owner().Name(), loaded.Error()));
        return;
    }
    _timeline = loaded.Value();
}

void TimelinePlayer::OnEnable() {
    // Each enabling restarts from time 0. With no timeline yet, Play returns before it sets
    // `_hasPlayed`, which leaves Start to try again.
    if (_playOnAwake)
        Play();
}

void TimelinePlayer::Start() {
    // A timeline given in code after the component was shown plays from here.
    if (_playOnAwake && !_hasPlayed)
        Play();
}

void TimelinePlayer::Update() {
    if (!_playing)
        return;
    const engine::Engine& engine = engine::Engine::Get();
    // The frame that Play evaluated time 0 for shows that instant; the following ones move on.
    if (engine.Time().frameCount == _playFrame)
        return;
    _time += engine.Time().deltaTime;
    Evaluate();
    // Tested after evaluating, so the end is shown before playing stops: with a duration of 1, a
    // time of 1.01 is evaluated as 1.
    if (_time >= _timeline->duration)
        _playing = false;
}

void TimelinePlayer::SetTimeline(std::shared_ptr<const TimelineAsset> timeline) {
    _timeline = std::move(timeline);
    // Graph and mixers belong to the old timeline, and the mixers are handles into that graph, so
    // they go together.
    _graph.reset();
    _mixers.clear();
    _playing = false;
}

void TimelinePlayer::Play() {
    if (!_timeline)
        return;
    if (!_graph)
        Build();
    _time = 0;
    _playing = true;
    _hasPlayed = true;
    _playFrame = engine::Engine::Exists() ? engine::Engine::Get().FrameInProgress() : 0;
    Evaluate();
    // A timeline of length 0 is evaluated once and stops here.
    if (_time >= _timeline->duration)
        _playing = false;
}

void TimelinePlayer::Evaluate() {
    if (!_timeline)
        return;
    if (!_graph)
        Build();
    const double time = std::clamp(_time, 0.0, _timeline->duration);
    for (std::size_t t = 0; t < _mixers.size(); ++t) {
        const std::vector<float> weights = ClipWeights(_timeline->tracks[t], time, _timeline->duration);
        for (std::size_t c = 0; c < weights.size(); ++c)
            _mixers[t].SetInputWeight(static_cast<int>(c), weights[c]);
    }
    const double deltaTime = engine::Engine::Exists() ? engine::Engine::Get().Time().deltaTime : 0.0;
    _graph->Evaluate({time, deltaTime});
}

float TimelinePlayer::ClipWeightOf(int track, int clip) const {
    if (!_graph)
        return 0;
    return _mixers.at(static_cast<std::size_t>(track)).GetInputWeight(clip);
}

void TimelinePlayer::Build() {
    _graph = std::make_unique<PlayableGraph>();
    _mixers.clear();
    engine::GameObject& owner = Owner();
    for (const TimelineTrack& track : _timeline->tracks) {
        // The mixer gets one input per clip, so clip c feeds input c, where Evaluate puts its
        // weight.
        Playable mixer = track.asset->CreateTrackMixer(*_graph, &owner, static_cast<int>(track.clips.size()));
        for (std::size_t c = 0; c < track.clips.size(); ++c)
            _graph->Connect(track.clips[c].asset->CreatePlayable(*_graph, &owner), mixer,
                            static_cast<int>(c));
        engine::GameObject* target = track.bindingPath.empty() ? &owner : owner.Find(track.bindingPath);
        if (!target)
            base::Log::Warning(fmt::format("Timeline \"{}\" on \"{}\": no object \"{}\" to bind a {} to",
                                           _timeline->name, owner.Name(), track.bindingPath, track.typeName));
        // The output is added even when no object was found: the mixer still runs, with a null
        // target, and `_mixers` stays in step with the tracks.
        _graph->AddOutput(mixer, target ? track.asset->ResolveBinding(*target) : nullptr);
        _mixers.push_back(mixer);
    }
}

} // namespace zorvik::timeline
