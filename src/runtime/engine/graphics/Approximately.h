#pragma once

#include "runtime/engine/ui/Color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvik::engine {

// Float comparison that tolerates rounding: a relative tolerance of one millionth, and a few of the smallest
// positive floats around zero.
[[nodiscard]] inline bool Approximately(float a, float b) {
    const float tolerance = std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)),
                                     8 * std::numeric_limits<float>::denorm_min());
    return std::fabs(a - b) < tolerance;
}

// Colours count as equal while the sum of the squares of their channel differences stays below 1e-10.
[[nodiscard]] inline bool Approximately(Color a, Color b) {
    const Color d = a - b;
    return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a < 1e-10f;
}

} // namespace zorvik::engine
