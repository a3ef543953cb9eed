#pragma once

#include "runtime/engine/Object.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/timeline/PlayableBehaviour.h"

namespace zorvik {

// Blends the clips of an image-colour track once per frame and writes the colour to the bound image. The
// colour the image had before the timeline touched it, or that other code set since, is the default the clips
// blend against.
class ImageColorMixerBehaviour : public timeline::PlayableBehaviour {
public:
    void ProcessFrame(timeline::Playable playable, const timeline::FrameInfo& info,
                      engine::Object* playerData) override;

private:
    engine::Color m_DefaultColor{0, 0, 0, 0};
    engine::Color m_AssignedColor{0, 0, 0, 0};
    engine::ObjectRef<engine::Image> m_TrackBinding;
};

} // namespace zorvik
