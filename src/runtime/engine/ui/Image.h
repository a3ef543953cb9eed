#pragma once

#include "runtime/engine/ui/Graphic.h"

#include <algorithm>

namespace engine {

// A UI image; drawn as a fraction (fill amount 0 to 1) of its length, as a progress bar's fill is.
class Image : public ComponentOf<Image, Graphic> {
public:
    [[nodiscard]] float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount) { _fillAmount = std::clamp(amount, 0.0f, 1.0f); }

private:
    float _fillAmount = 1;
};

} // namespace engine
