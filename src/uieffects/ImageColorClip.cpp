/*
 * Reads an image-colour clip's colour into its template and makes playables from it.
 */
#include "uieffects/ImageColorClip.h"

#include "runtime/timeline/ClipValues.h"

namespace zorvik {

timeline::Playable ImageColorClip::CreatePlayable(timeline::PlayableGraph& graph, engine::GameObject*) const {
    return timeline::ScriptPlayable<ImageColorBehaviour>::Create(graph, template_);
}

base::Status ImageColorClip::Deserialize(const engine::Fields& values) {
    timeline::ClipValues reader(values, {"color"});
    // Starts from the template's colour, so that an absent key writes the same four numbers back.
    float color[4] = {template_.color.r, template_.color.g, template_.color.b, template_.color.a};
    reader.Numbers("color", color, 4, 0, 1);
    template_.color = {color[0], color[1], color[2], color[3]};
    return reader.Result();
}

} // namespace zorvik
