#pragma once

#include "runtime/engine/Component.h"

namespace engine {

// Fades and blocks a UI subtree as a whole.
class CanvasGroup : public ComponentOf<CanvasGroup> {
public:
    float alpha = 1;
    bool blocksRaycasts = true;
    bool interactable = true;
};

} // namespace engine
