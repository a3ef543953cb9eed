/*
 * Writes the weighted sum of a track's clip colours, topped up with the default colour, to the
 * bound image each frame.
 */
#include "uieffects/ImageColorMixerBehaviour.h"

#include "runtime/engine/graphics/Approximately.h"
#include "uieffects/ImageColorBehaviour.h"

namespace zorvik {

void ImageColorMixerBehaviour::ProcessFrame(timeline::Playable playable, const timeline::FrameInfo&,
                                            engine::Object* playerData) {
    m_TrackBinding = dynamic_cast<engine::Image*>(playerData);
    engine::Image* binding = m_TrackBinding.Get();
    if (!binding)
        return;
    if (!engine::Approximately(binding->GetColor(), m_AssignedColor))
        m_DefaultColor = binding->GetColor();

    engine::Color blended{0, 0, 0, 0};
    float total = 0;
    for (int i = 0; i < playable.GetInputCount(); ++i) {
        const float weight = playable.GetInputWeight(i);
        blended = blended + playable.GetInputBehaviour<ImageColorBehaviour>(i).color * weight;
        total += weight;
    }
    // Per channel, a clip of 1 at weight 0.25 over a default of 0.6 gives 0.25 + 0.6 * 0.75 = 0.7.
    m_AssignedColor = blended + m_DefaultColor * (1 - total);
    binding->SetColor(m_AssignedColor);
}

} // namespace zorvik
