#include "runtime/engine/graphics/MeshRebuild.h"

#include "runtime/engine/GameObject.h"
#include "runtime/engine/graphics/MeshEffect.h"
#include "runtime/engine/graphics/VertexHelper.h"
#include "runtime/engine/ui/Graphic.h"

namespace zorvik::engine {

namespace {

void AddQuad(VertexHelper& helper, Rect rect, Color32 color) {
    const float left = rect.x, bottom = rect.y, right = rect.x + rect.width, top = rect.y + rect.height;
    helper.AddVertex({{left, bottom, 0}, color});
    helper.AddVertex({{left, top, 0}, color});
    helper.AddVertex({{right, top, 0}, color});
    helper.AddVertex({{right, bottom, 0}, color});
    // The indices 0 to 3 are right only because the helper held no vertices before this quad.
    helper.AddTriangle(0, 1, 2);
    helper.AddTriangle(2, 3, 0);
}

} // namespace

UIMesh RebuildMesh(const Graphic& element, Rect rect) {
    VertexHelper helper;
    AddQuad(helper, rect, Color32::FromColor(element.GetColor()));
    // An effect may add components; only those present when the rebuild began take part.
    std::vector<MeshEffect*> effects;
    // Destroyed effects are dropped here, but disabled ones stay in the list and are still called.
    for (const auto& component : element.Owner().Components())
        if (auto* effect = dynamic_cast<MeshEffect*>(component.get()); effect && !effect->IsDestroyed())
            effects.push_back(effect);
    for (MeshEffect* effect : effects)
        effect->ModifyMesh(helper);
    return helper.Mesh();
}

} // namespace zorvik::engine
