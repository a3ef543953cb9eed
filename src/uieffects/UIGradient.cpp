#include "uieffects/UIGradient.h"

#include "runtime/base/Log.h"
#include "runtime/engine/GameObject.h"
#include "runtime/engine/graphics/VertexHelper.h"

#include <cmath>
#include <fmt/format.h>

namespace ExtraFoundation::Components {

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

UIGradient::Type TypeOf(double value) {
    // Any other number is kept as an unknown type, which leaves meshes unchanged.
    return std::isfinite(value) && std::fabs(value) < 1e9
               ? static_cast<UIGradient::Type>(static_cast<int>(value))
               : static_cast<UIGradient::Type>(-1);
}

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

} // namespace

void UIGradient::Deserialize(const engine::Fields& fields) {
    GradientType = TypeOf(fields.Number("GradientType", 0));
    Offset = static_cast<float>(fields.Number("Offset", 0));
    if (!fields.Has("gradientColorKeys") && !fields.Has("gradientAlphaKeys"))
        return;
    auto colorKeys = Keys<engine::GradientColorKey, 4>(fields, "gradientColorKeys", [](const double* n) {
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

    float min = (*axis)(vertexList.front().position);
    float max = min;
    for (const engine::UIVertex& vertex : vertexList) {
        min = std::min(min, (*axis)(vertex.position));
        max = std::max(max, (*axis)(vertex.position));
    }
    const int count = helper.CurrentVertexCount();
    // Without a gradient, with one vertex or with no finite extent there is no ramp to lay.
    if (!gradient || count < 2 || !std::isfinite(min) || !std::isfinite(max) || !(max > min))
        return;
    const float scale = 1 / (max - min);
    if (!std::isfinite(scale))
        return;

    engine::UIVertex vertex;
    for (int i = 0; i < count; ++i) {
        helper.ReadVertex(vertex, i);
        const float t = ((*axis)(vertex.position) - min) * scale - Offset;
        engine::Color color = gradient->Evaluate(t);
        const float r = static_cast<float>(i) / static_cast<float>(count - 1);
        color.a *= GradientType == Type::Vertical ? r : r * r * r;
        vertex.color = engine::Color32::FromColor(color);
        helper.WriteVertex(vertex, i);
    }
}

} // namespace ExtraFoundation::Components
