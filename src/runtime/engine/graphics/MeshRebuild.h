#pragma once

#include "runtime/engine/graphics/UIMesh.h"

namespace zorvik::engine {

class Graphic;

// An axis-aligned rectangle in an element's local space.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

// Rebuilds the mesh of `element` drawn over `rect`: one quad in the element's colour (vertices bottom-left,
// top-left, top-right, bottom-right; triangles 0-1-2 and 2-3-0), then every mesh effect on the element's
// object in component order. Each effect decides for itself whether it is active.
[[nodiscard]] UIMesh RebuildMesh(const Graphic& element, Rect rect);

} // namespace zorvik::engine
