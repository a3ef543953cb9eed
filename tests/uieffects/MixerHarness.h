#pragma once

#include "runtime/timeline/PlayableGraph.h"
#include "runtime/timeline/TrackAsset.h"

#include <vector>

namespace zorvik::uieffects_testing {

// One track's mixer with one clip per given clip asset, driven frame by frame with chosen weights, as the
// timeline would drive it.
class MixerHarness {
public:
    template <typename Clip> MixerHarness(const timeline::TrackAsset& track, const std::vector<Clip>& clips) {
        _mixer = track.CreateTrackMixer(_graph, nullptr, static_cast<int>(clips.size()));
        for (std::size_t i = 0; i < clips.size(); ++i)
            _graph.Connect(clips[i].CreatePlayable(_graph, nullptr), _mixer, static_cast<int>(i));
    }

    // One evaluated frame: the weights of the clips in order, and the object the track is bound to.
    void Frame(const std::vector<float>& weights, engine::Object* bound) {
        for (std::size_t i = 0; i < weights.size(); ++i)
            _mixer.SetInputWeight(static_cast<int>(i), weights[i]);
        _mixer.Behaviour()->ProcessFrame(_mixer, {}, bound);
    }

private:
    timeline::PlayableGraph _graph;
    timeline::Playable _mixer;
};

} // namespace zorvik::uieffects_testing
