#include "runtime/engine/ui/CanvasGroup.h"

#include "runtime/engine/GameObject.h"

namespace zorvik::engine {

float GroupAlpha(const GameObject& object) {
    float alpha = 1;
    // Alphas multiply: 0.5 on the object and 0.5 on its parent give 0.25.
    for (const GameObject* node = &object; node; node = node->Parent())
        for (const auto& component : node->Components())
            if (const auto* group = dynamic_cast<const CanvasGroup*>(component.get());
                group && !group->IsDestroyed())
                alpha *= group->alpha;
    return alpha;
}

bool GroupsAllowInput(const GameObject& object) {
    for (const GameObject* node = &object; node; node = node->Parent())
        for (const auto& component : node->Components())
            if (const auto* group = dynamic_cast<const CanvasGroup*>(component.get());
                group && !group->IsDestroyed() && !(group->interactable && group->blocksRaycasts))
                return false;
    return true;
}

} // namespace zorvik::engine
