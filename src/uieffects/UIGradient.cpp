/*
 * Colours a UI mesh from a gradient and fades it by vertex order. Deserialize fills the type, the
 * offset and the gradient; ModifyMesh later measures the mesh along the axis the type selects,
 * maps each vertex's position to a gradient time and writes the colour back. A type without an
 * axis or a gradient that was not set ends ModifyMesh before any vertex is written.
 */
#include "uieffects/UIGradient.h"

#include "runtime/base/Log.h"
#include "runtime/engine/GameObject.h"
#include "runtime/engine/graphics/VertexHelper.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

namespace zorvik::ExtraFoundation::Components {

namespace {

std::optional<float (*)(const engine::Vector3&)> AxisOf(UIGradient::Type type) {
    switch (type) {
    case UIGradient::Type::Vertical:
        return [](const engine::Vector3& position) { return position.y; };
    case UIGradient::Type::Horizontal:
        return [](const engine::Vector3& position) { return position.x; };
    }
    return std::nullopt;
}

// The cast drops the fraction, so 1.9 becomes 1, horizontal. The range check comes first because
// converting NaN or a number too large for int is undefined.
UIGradient::Type TypeOf(double value) {
    // Any other number is kept as an unknown type, which leaves meshes unchanged.
    return std::isfinite(value) && std::fabs(value) < 1e9
               ? static_cast<UIGradient::Type>(static_cast<int>(value))
               : static_cast<UIGradient::Type>(-1);
}

// Cuts the flat number list into groups of Width and makes one key of each: with a width of 4,
// eight numbers give two keys, while six give no result.
template <typename Key, std::size_t Width, typename Make>
std::optional<std::vector<Key>> Keys(const engine::Fields& fields, const std::string& name, Make make) {
    const std::vector<double> numbers = fields.Numbers(name);
    if (numbers.size() % Width != 0)
        return std::nullopt;
    std::vector<Key> keys;
    for (std::size_t i = 0; i < numbers.size(); i += Width)
        keys.push_back(make(&numbers[i]));
    return keys;
}

// r³ rounded once to a float. The square of a float is exact in a double; the residual of the cube is exact
// through a fused multiply-add; rounding that double to odd keeps the final rounding to float correct.
float CubeRoundedOnce(float r) {
    const double square = double(r) * double(r);
    double cube = square * double(r);
    const double residual = std::fma(square, double(r), -cube);
    // When the cube is inexact and its last bit is even, the neighbour on the true value's side is
    // the odd one. The odd bit tells the final rounding that the value is not exactly halfway
    // between two floats.
    if (residual != 0 && (std::bit_cast<std::uint64_t>(cube) & 1) == 0)
        cube = std::nextafter(cube, residual > 0 ? HUGE_VAL : -HUGE_VAL);
    return static_cast<float>(cube);
}

} // namespace

void UIGradient::Deserialize(const engine::Fields& fields) {
    // Type and offset are set before the keys are looked at, so they hold even when the gradient
    // is rejected.
    GradientType = TypeOf(fields.Number("GradientType", 0));
    Offset = static_cast<float>(fields.Number("Offset", 0));
    if (!fields.Has("gradientColorKeys") && !fields.Has("gradientAlphaKeys"))
        return;
    auto colorKeys = Keys<engine::GradientColorKey, 4>(fields, "gradientColorKeys", [](const double* n) {
        // The list puts the time first, the key puts it last; alpha is fixed at 1 because the
        // alpha keys carry it.
        return engine::GradientColorKey{{float(n[1]), float(n[2]), float(n[3]), 1}, float(n[0])};
    });
    auto alphaKeys = Keys<engine::GradientAlphaKey, 2>(fields, "gradientAlphaKeys", [](const double* n) {
        return engine::GradientAlphaKey{float(n[1]), float(n[0])};
    });
    if (!colorKeys || !alphaKeys) {
        base::Log::Warning(
            fmt::format("UIGradient on \"{}\": gradient keys must be groups of (time, r, g, b) and "
                        "(time, alpha); the gradient is not set",
                        Owner().Name()));
        return;
    }
    // Any text other than "Fixed" means Blend.
    const auto mode = fields.Text("gradientMode", "Blend") == "Fixed" ? engine::GradientMode::Fixed
                                                                      : engine::GradientMode::Blend;
    gradient.emplace(std::move(*colorKeys), std::move(*alphaKeys), mode);
}

void UIGradient::ModifyMesh(engine::VertexHelper& helper) {
    if (!IsActive() || helper.CurrentVertexCount() == 0)
        return;
    vertexList.clear();
    helper.GetTriangleVertexStream(vertexList);
    const auto axis = AxisOf(GradientType);
    if (!axis || vertexList.empty())
        return;

    // The range comes from the vertices that triangles use, while the loop below recolours all
    // vertices; one outside every triangle can therefore get a time beyond the ramp's ends.
    float min = (*axis)(vertexList.front().position);
    float max = min;
    bool finite = true;
    for (const engine::UIVertex& vertex : vertexList) {
        const float coordinate = (*axis)(vertex.position);
        // Tracked apart from min and max, whose comparisons pass over a NaN that is not the first
        // coordinate.
        finite = finite && std::isfinite(coordinate);
        min = std::min(min, coordinate);
        max = std::max(max, coordinate);
    }
    const int count = helper.CurrentVertexCount();
    const float extent = max - min;
    const float scale = 1 / extent;
    // Without a gradient, with one vertex, or without an extent whose length and reciprocal are finite and
    // above zero, there is no ramp to lay.
    if (!gradient || count < 2 || !finite || !(extent > 0) || !std::isfinite(extent) || !std::isfinite(scale))
        return;

    engine::UIVertex vertex;
    for (int i = 0; i < count; ++i) {
        helper.ReadVertex(vertex, i);
        // With y from 10 to 30 and an Offset of 0.1, a vertex at 15 gets 5 * 0.05 - 0.1 = 0.15.
        const float t = ((*axis)(vertex.position) - min) * scale - Offset;
        engine::Color color = gradient->Evaluate(t);
        // Follows the vertex index, not the position. Four vertices give 0, 1/3, 2/3 and 1 as
        // alpha factors when vertical, and 0, 1/27, 8/27 and 1 when horizontal. The count is at
        // least 2 here, so the divisor is not zero.
        const float r = static_cast<float>(i) / static_cast<float>(count - 1);
        color.a *= GradientType == Type::Vertical ? r : CubeRoundedOnce(r);
        vertex.color = engine::Color32::FromColor(color);
        helper.WriteVertex(vertex, i);
    }
}

} // namespace zorvik::ExtraFoundation::Components
