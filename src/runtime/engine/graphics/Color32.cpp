#include "runtime/engine/graphics/Color32.h"

#include <cmath>

namespace zorvik::engine {

namespace {

std::uint8_t ToByte(float channel) {
    if (!(channel > 0)) // also NaN
        return 0;
    if (channel >= 1)
        return 255;
    const float scaled = channel * 255.0f;
    float whole = std::floor(scaled);
    const float fraction = scaled - whole;
    // Spelled out rather than left to the floating-point rounding mode, which other code may have changed.
    if (fraction > 0.5f || (fraction == 0.5f && std::fmod(whole, 2.0f) != 0))
        whole += 1;
    return static_cast<std::uint8_t>(whole);
}

} // namespace

Color32 Color32::FromColor(Color color) {
    return {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
}

} // namespace zorvik::engine
