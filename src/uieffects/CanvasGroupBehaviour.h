#pragma once

#include "runtime/timeline/PlayableBehaviour.h"

namespace zorvik {

// The values of one canvas-group clip.
class CanvasGroupBehaviour : public timeline::PlayableBehaviour {
public:
    float alpha = 0;
    bool blocksRaycasts = false;
    bool interactable = false;
};

} // namespace zorvik
