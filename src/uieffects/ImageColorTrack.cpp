/*
 * Makes the playable that mixes an image-colour track's clips, with as many inputs as the caller
 * asks for.
 */
#include "uieffects/ImageColorTrack.h"

#include "uieffects/ImageColorMixerBehaviour.h"

namespace zorvik {

timeline::Playable ImageColorTrack::CreateTrackMixer(timeline::PlayableGraph& graph, engine::GameObject*,
                                                     int inputCount) const {
    return timeline::ScriptPlayable<ImageColorMixerBehaviour>::Create(graph, inputCount);
}

} // namespace zorvik
