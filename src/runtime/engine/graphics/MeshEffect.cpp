#include "runtime/engine/graphics/MeshEffect.h"

#include "runtime/engine/GameObject.h"

namespace zorvik::engine {

bool MeshEffect::IsActive() const {
    return enabled && !IsDestroyed() && Owner().ActiveInHierarchy();
}

} // namespace zorvik::engine
