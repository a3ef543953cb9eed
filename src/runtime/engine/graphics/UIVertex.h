#pragma once

#include "runtime/engine/Math.h"
#include "runtime/engine/graphics/Color32.h"

namespace zorvik::engine {

// One vertex of a UI element's mesh, its position in the element's local space.
struct UIVertex {
    Vector3 position;
    Color32 color;
    friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

} // namespace zorvik::engine
