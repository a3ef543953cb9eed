#pragma once

#include "runtime/engine/Component.h"

namespace zorvik::engine {

// The size of a UI element's rectangle, in the reference resolution's pixels; the rectangle is centred on its
// object's position. Template field: "size" ([width, height]). An element without one has no area: a window
// draws no image for it and lays its text out around its position.
class RectTransform : public ComponentOf<RectTransform> {
public:
    float width = 0;
    float height = 0;

    void Deserialize(const Fields& fields) override;
};

} // namespace zorvik::engine
