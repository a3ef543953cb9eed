#pragma once

#include "runtime/engine/ui/Color.h"

#include <cstdint>

namespace zorvik::engine {

// An 8-bit-per-channel colour, as a mesh vertex stores it.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;

    // Each channel clamped to 0..1, scaled to 255 and rounded to the nearest integer, halves to the even one.
    [[nodiscard]] static Color32 FromColor(Color color);
    [[nodiscard]] Color ToColor() const {
        return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
    }
    friend bool operator==(Color32, Color32) = default;
};

} // namespace zorvik::engine
