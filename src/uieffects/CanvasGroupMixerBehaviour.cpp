/*
 * Mixes a track's weighted clips into one canvas group each frame. ProcessFrame first has
 * CaptureDefaults compare the group with the values last assigned, then sums the inputs and gives
 * the weight they leave over to the defaults. The m_Assigned fields last from frame to frame,
 * which is how outside changes are told from the mixer's own.
 */
#include "uieffects/CanvasGroupMixerBehaviour.h"

#include "runtime/engine/graphics/Approximately.h"
#include "uieffects/CanvasGroupBehaviour.h"

namespace zorvik {

void CanvasGroupMixerBehaviour::ProcessFrame(timeline::Playable playable, const timeline::FrameInfo&,
                                             engine::Object* playerData) {
    m_TrackBinding = dynamic_cast<engine::CanvasGroup*>(playerData);
    engine::CanvasGroup* binding = m_TrackBinding.Get();
    if (!binding)
        return;
    // Has to run before the loop, which overwrites the flags it compares.
    CaptureDefaults(*binding);

    float blended = 0, total = 0, greatest = 0;
    int active = 0;
    for (int i = 0; i < playable.GetInputCount(); ++i) {
        const float weight = playable.GetInputWeight(i);
        const auto& behaviour = playable.GetInputBehaviour<CanvasGroupBehaviour>(i);
        // The flags cannot be blended: the heaviest clip sets them, the earlier one on a tie.
        if (weight > greatest) {
            m_AssignedBlocksRaycasts = behaviour.blocksRaycasts;
            binding->blocksRaycasts = m_AssignedBlocksRaycasts;
            m_AssignedInteractable = behaviour.interactable;
            binding->interactable = m_AssignedInteractable;
            greatest = weight;
        }
        blended += weight * behaviour.alpha;
        total += weight;
        if (!engine::Approximately(weight, 0))
            ++active;
    }
    // One clip of alpha 1 at weight 0.25 over a default of 0.4 gives 0.25 + 0.75 * 0.4 = 0.55.
    m_AssignedAlpha = blended + (1 - total) * m_DefaultAlpha;
    binding->alpha = m_AssignedAlpha;
    // A lone clip keeps its flags while it fades; otherwise the defaults win once they outweigh every clip.
    if (active != 1 && (1 - total) > greatest) {
        // The m_Assigned flags keep the clip's values; the next CaptureDefaults then at most reads
        // these same defaults back.
        binding->blocksRaycasts = m_DefaultBlocksRaycasts;
        binding->interactable = m_DefaultInteractable;
    }
}

void CanvasGroupMixerBehaviour::CaptureDefaults(const engine::CanvasGroup& binding) {
    if (!engine::Approximately(binding.alpha, m_AssignedAlpha))
        m_DefaultAlpha = binding.alpha;
    if (binding.blocksRaycasts != m_AssignedBlocksRaycasts)
        m_DefaultBlocksRaycasts = binding.blocksRaycasts;
    if (binding.interactable != m_AssignedInteractable)
        m_DefaultInteractable = binding.interactable;
}

} // namespace zorvik
