#pragma once

#include "runtime/timeline/IClipAsset.h"
#include "runtime/timeline/PlayableAsset.h"
#include "uieffects/ImageColorBehaviour.h"

namespace zorvik {

// A clip of an image-colour track.
class ImageColorClip : public timeline::PlayableAsset, public timeline::IClipAsset {
public:
    // The clip's authored value (named for the keyword it cannot be named).
    ImageColorBehaviour template_;

    // A playable whose behaviour is a copy of the template; `owner` is not used.
    timeline::Playable CreatePlayable(timeline::PlayableGraph& graph,
                                      engine::GameObject* owner) const override;
    [[nodiscard]] timeline::ClipCaps ClipCapabilities() const override {
        return timeline::ClipCaps::Blending;
    }
    // Value "color": four numbers r, g, b, a, each 0 to 1; absent, the template's colour stays.
    base::Status Deserialize(const engine::Fields& values) override;
};

} // namespace zorvik
