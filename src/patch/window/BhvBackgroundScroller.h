#pragma once

#include "runtime/engine/Component.h"
#include "runtime/engine/Math.h"

namespace zorvik {

// Scrolls its object endlessly along the world's forward axis, wrapping every TileSizeZ. Scene fields:
// "ScrollSpeed" (distance per second of game time) and "TileSizeZ".
class BhvBackgroundScroller : public engine::ComponentOf<BhvBackgroundScroller> {
public:
    float ScrollSpeed = 0;
    float TileSizeZ = 0;

    void Deserialize(const engine::Fields& fields) override;
    void Start() override;
    void Update() override;

private:
    engine::Vector3 _startPosition;
};

} // namespace zorvik
