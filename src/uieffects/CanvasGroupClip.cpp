/*
 * Reads a canvas-group clip's authored values into its template and makes playables from that
 * template.
 */
#include "uieffects/CanvasGroupClip.h"

#include "runtime/timeline/ClipValues.h"

namespace zorvik {

timeline::Playable CanvasGroupClip::CreatePlayable(timeline::PlayableGraph& graph,
                                                   engine::GameObject*) const {
    return timeline::ScriptPlayable<CanvasGroupBehaviour>::Create(graph, template_);
}

base::Status CanvasGroupClip::Deserialize(const engine::Fields& values) {
    timeline::ClipValues reader(values, {"alpha", "blocksRaycasts", "interactable"});
    reader.Number("alpha", template_.alpha, 0, 1);
    reader.Bool("blocksRaycasts", template_.blocksRaycasts);
    reader.Bool("interactable", template_.interactable);
    // The three reads are not checked one by one; the reader's result stands for all of them.
    return reader.Result();
}

} // namespace zorvik
