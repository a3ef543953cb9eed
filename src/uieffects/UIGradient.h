#pragma once

#include "runtime/engine/graphics/Gradient.h"
#include "runtime/engine/graphics/MeshEffect.h"
#include "runtime/engine/graphics/UIVertex.h"

#include <optional>
#include <vector>

namespace zorvik::ExtraFoundation::Components {

// Recolours every vertex of its element's mesh from a gradient laid along the element's vertical or
// horizontal extent, with an alpha ramp over the order of the vertices. The mesh is left unchanged when the
// effect is inactive, the mesh has no vertices or no triangles, no gradient is set, there is a single vertex,
// or the extent of the triangles' vertices along the axis is zero, not finite (a coordinate is infinite or
// NaN, or the span of finite ones overflows), or so small that its reciprocal is not finite.
//
// Fields: "GradientType" (0 vertical, 1 horizontal), "Offset", and the gradient as "gradientColorKeys"
// (time, r, g, b, ...), "gradientAlphaKeys" (time, alpha, ...) and "gradientMode" ("Blend" or "Fixed").
class UIGradient : public engine::ComponentOf<UIGradient, engine::MeshEffect> {
public:
    enum class Type : int { Vertical = 0, Horizontal = 1 };

    Type GradientType = Type::Vertical;
    float Offset = 0;
    std::optional<engine::Gradient> gradient;

    void Deserialize(const engine::Fields& fields) override;
    void ModifyMesh(engine::VertexHelper& helper) override;

private:
    // Scratch space for the triangle stream, kept between rebuilds.
    std::vector<engine::UIVertex> vertexList;
};

} // namespace zorvik::ExtraFoundation::Components
