#pragma once

namespace zorvik::timeline {

// What a clip of a kind may do in a timeline.
enum class ClipCaps : unsigned {
    None = 0,
    Looping = 1u << 0,
    Extrapolation = 1u << 1,
    ClipIn = 1u << 2,
    SpeedMultiplier = 1u << 3,
    // Clips may overlap and cross-fade, and have ease-in and ease-out.
    Blending = 1u << 4,
    All = Looping | Extrapolation | ClipIn | SpeedMultiplier | Blending,
};

[[nodiscard]] constexpr ClipCaps operator|(ClipCaps a, ClipCaps b) {
    return static_cast<ClipCaps>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
[[nodiscard]] constexpr ClipCaps operator&(ClipCaps a, ClipCaps b) {
    return static_cast<ClipCaps>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
[[nodiscard]] constexpr bool HasCaps(ClipCaps caps, ClipCaps wanted) {
    return (caps & wanted) == wanted;
}

} // namespace zorvik::timeline
