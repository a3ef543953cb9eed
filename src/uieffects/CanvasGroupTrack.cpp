/*
 * Makes the playable that mixes a canvas-group track's clips, with as many inputs as the caller
 * asks for.
 */
#include "uieffects/CanvasGroupTrack.h"

#include "uieffects/CanvasGroupMixerBehaviour.h"

namespace zorvik {

timeline::Playable CanvasGroupTrack::CreateTrackMixer(timeline::PlayableGraph& graph, engine::GameObject*,
                                                      int inputCount) const {
    return timeline::ScriptPlayable<CanvasGroupMixerBehaviour>::Create(graph, inputCount);
}

} // namespace zorvik
