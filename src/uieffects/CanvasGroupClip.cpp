#include "uieffects/CanvasGroupClip.h"

#include "runtime/engine/Fields.h"

timeline::Playable CanvasGroupClip::CreatePlayable(timeline::PlayableGraph& graph,
                                                   engine::GameObject*) const {
    return timeline::ScriptPlayable<CanvasGroupBehaviour>::Create(graph, template_);
}

void CanvasGroupClip::Deserialize(const engine::Fields& values) {
    template_.alpha = static_cast<float>(values.Number("alpha", template_.alpha));
    template_.blocksRaycasts = values.Bool("blocksRaycasts", template_.blocksRaycasts);
    template_.interactable = values.Bool("interactable", template_.interactable);
}
