#include "patch/window/BhvBackgroundScroller.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/GameObject.h"

#include <algorithm>
#include <cmath>

namespace zorvik {

void BhvBackgroundScroller::Deserialize(const engine::Fields& fields) {
    ScrollSpeed = float(fields.Number("ScrollSpeed", ScrollSpeed));
    TileSizeZ = float(fields.Number("TileSizeZ", TileSizeZ));
}

void BhvBackgroundScroller::Start() {
    _startPosition = Owner().WorldPosition();
}

void BhvBackgroundScroller::Update() {
    float t = float(engine::Engine::Get().Time().time) * ScrollSpeed;
    // A tile of no length cannot wrap; the object stays where it started rather than at NaN.
    float d = TileSizeZ > 0 ? std::clamp(t - std::floor(t / TileSizeZ) * TileSizeZ, 0.0f, TileSizeZ) : 0.0f;
    Owner().SetWorldPosition(_startPosition + engine::Vector3{0, 0, 1} * d);
}

} // namespace zorvik
