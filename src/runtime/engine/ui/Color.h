#pragma once

namespace zorvik::engine {

// A linear RGBA colour, each channel nominally 0 to 1.
struct Color {
    // A default colour is therefore transparent black, equal to Clear() and not to White().
    float r = 0, g = 0, b = 0, a = 0;

    friend Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    friend Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
    friend Color operator*(Color x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
    friend Color operator*(float k, Color x) { return x * k; }
    friend bool operator==(Color, Color) = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

} // namespace zorvik::engine
