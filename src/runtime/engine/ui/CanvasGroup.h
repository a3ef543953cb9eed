#pragma once

#include "runtime/engine/Component.h"

namespace engine {

// Fades and blocks a UI subtree as a whole. Template fields: "alpha", "blocksRaycasts", "interactable".
class CanvasGroup : public ComponentOf<CanvasGroup> {
public:
    float alpha = 1;
    bool blocksRaycasts = true;
    bool interactable = true;

    void Deserialize(const Fields& fields) override {
        alpha = float(fields.Number("alpha", alpha));
        blocksRaycasts = fields.Bool("blocksRaycasts", blocksRaycasts);
        interactable = fields.Bool("interactable", interactable);
    }
};

} // namespace engine
