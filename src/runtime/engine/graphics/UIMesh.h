#pragma once

#include "runtime/engine/graphics/UIVertex.h"

#include <vector>

namespace zorvik::engine {

// The mesh a UI element draws: its vertices and, three indices per triangle, its triangles.
struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<int> indices;
};

} // namespace zorvik::engine
