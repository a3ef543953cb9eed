#pragma once

#include "runtime/engine/Component.h"

namespace zorvik::engine {

class VertexHelper;

// Base of components that change an element's mesh: RebuildMesh calls ModifyMesh of every mesh effect on the
// element's object, in component order, after the element has generated its own geometry.
class MeshEffect : public Component {
public:
    // Cleared to switch the effect off without removing it.
    bool enabled = true;

    // Enabled, not destroyed, and its object active in the hierarchy.
    [[nodiscard]] bool IsActive() const;

    virtual void ModifyMesh(VertexHelper& helper) = 0;
};

} // namespace zorvik::engine
