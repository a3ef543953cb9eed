#include "uieffects/ImageColorClip.h"

#include "runtime/base/Log.h"
#include "runtime/engine/Fields.h"

timeline::Playable ImageColorClip::CreatePlayable(timeline::PlayableGraph& graph, engine::GameObject*) const {
    return timeline::ScriptPlayable<ImageColorBehaviour>::Create(graph, template_);
}

void ImageColorClip::Deserialize(const engine::Fields& values) {
    if (!values.Has("color"))
        return;
    const std::vector<double> color = values.Numbers("color");
    if (color.size() != 4) {
        base::Log::Warning(
            "ImageColorClip: \"color\" needs four numbers (r, g, b, a); the clip keeps its colour");
        return;
    }
    template_.color = {static_cast<float>(color[0]), static_cast<float>(color[1]),
                       static_cast<float>(color[2]), static_cast<float>(color[3])};
}
