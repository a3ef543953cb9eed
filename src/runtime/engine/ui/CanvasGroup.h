#pragma once

#include "runtime/engine/Component.h"

namespace zorvik::engine {

class GameObject;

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

// The product of the alphas of every canvas group on `object` and its ancestors: how opaque it is drawn.
[[nodiscard]] float GroupAlpha(const GameObject& object);

// Whether a pointer or key may reach `object`: every canvas group on it and its ancestors is interactable and
// blocks raycasts.
[[nodiscard]] bool GroupsAllowInput(const GameObject& object);

} // namespace zorvik::engine
