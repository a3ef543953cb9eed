#pragma once

#include "runtime/engine/Object.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/timeline/PlayableBehaviour.h"

namespace zorvik {

// Blends the clips of a canvas-group track once per frame and writes the result to the bound canvas group.
// The values the group had before the timeline touched it, or that other code wrote since, are the defaults
// the clips blend against.
class CanvasGroupMixerBehaviour : public timeline::PlayableBehaviour {
public:
    void ProcessFrame(timeline::Playable playable, const timeline::FrameInfo& info,
                      engine::Object* playerData) override;

private:
    void CaptureDefaults(const engine::CanvasGroup& binding);

    float m_DefaultAlpha = 0;
    bool m_DefaultBlocksRaycasts = false;
    bool m_DefaultInteractable = false;
    float m_AssignedAlpha = 0;
    bool m_AssignedBlocksRaycasts = false;
    bool m_AssignedInteractable = false;
    engine::ObjectRef<engine::CanvasGroup> m_TrackBinding;
};

} // namespace zorvik
