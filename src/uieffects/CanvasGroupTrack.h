#pragma once

#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/timeline/TrackAsset.h"
#include "uieffects/CanvasGroupClip.h"

namespace zorvik {

// Fades a canvas group and switches its raycast-blocking and interactable flags. Clips: CanvasGroupClip;
// bound object: a canvas group; shown in (0.855, 0.8623, 0.87).
class CanvasGroupTrack : public timeline::TrackAssetOf<CanvasGroupClip, engine::CanvasGroup> {
public:
    CanvasGroupTrack() : TrackAssetOf({0.855f, 0.8623f, 0.87f}) {}

    // A CanvasGroupMixerBehaviour with one input per clip; `owner` is not used.
    timeline::Playable CreateTrackMixer(timeline::PlayableGraph& graph, engine::GameObject* owner,
                                        int inputCount) const override;
};

} // namespace zorvik
