#pragma once

#include "runtime/timeline/IClipAsset.h"
#include "runtime/timeline/PlayableAsset.h"
#include "uieffects/CanvasGroupBehaviour.h"

namespace zorvik {

// A clip of a canvas-group track.
class CanvasGroupClip : public timeline::PlayableAsset, public timeline::IClipAsset {
public:
    // The clip's authored values (named for the keyword it cannot be named).
    CanvasGroupBehaviour template_;

    // A playable whose behaviour is a copy of the template; `owner` is not used.
    timeline::Playable CreatePlayable(timeline::PlayableGraph& graph,
                                      engine::GameObject* owner) const override;
    [[nodiscard]] timeline::ClipCaps ClipCapabilities() const override {
        return timeline::ClipCaps::Blending;
    }
    // Values "alpha" (0 to 1), "blocksRaycasts" and "interactable"; an absent one keeps the template's.
    base::Status Deserialize(const engine::Fields& values) override;
};

} // namespace zorvik
