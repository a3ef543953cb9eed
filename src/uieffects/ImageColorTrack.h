#pragma once

#include "runtime/engine/ui/Image.h"
#include "runtime/timeline/TrackAsset.h"
#include "uieffects/ImageColorClip.h"

namespace zorvik {

// Blends the colour of a UI image. Clips: ImageColorClip; bound object: a UI image; shown in
// (0.855, 0.8623, 0.87).
class ImageColorTrack : public timeline::TrackAssetOf<ImageColorClip, engine::Image> {
public:
    ImageColorTrack() : TrackAssetOf({0.855f, 0.8623f, 0.87f}) {}

    // An ImageColorMixerBehaviour with one input per clip; `owner` is not used.
    timeline::Playable CreateTrackMixer(timeline::PlayableGraph& graph, engine::GameObject* owner,
                                        int inputCount) const override;
};

} // namespace zorvik
