#pragma once

#include "runtime/engine/frontend/window/DrawList.h"

#include <algorithm>
#include <cmath>

namespace zorvik::engine::frontend {

// A rectangle of the window's own pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    [[nodiscard]] bool Empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] PixelRect United(const PixelRect& other) const {
        if (Empty())
            return other;
        if (other.Empty())
            return *this;
        const int left = std::min(x, other.x);
        const int top = std::min(y, other.y);
        return {left, top, std::max(x + width, other.x + other.width) - left,
                std::max(y + height, other.y + other.height) - top};
    }
    [[nodiscard]] PixelRect Intersected(const PixelRect& other) const {
        const int left = std::max(x, other.x);
        const int top = std::max(y, other.y);
        return {left, top, std::max(std::min(x + width, other.x + other.width) - left, 0),
                std::max(std::min(y + height, other.y + other.height) - top, 0)};
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where the picture of the reference resolution lies in a window of `width` x `height` pixels: scaled to
// fit, keeping its shape, and centred. What reaches the edge of the reference screen (the background, a
// box's shade) is carried on to the window's edge, so that the bars beside the picture show the background
// rather than black.
struct Viewport {
    float scale = 1;
    float left = 0;
    float top = 0;
    int width = 0;
    int height = 0;
    float referenceWidth = 0;
    float referenceHeight = 0;

    [[nodiscard]] static Viewport Fit(int width, int height, float referenceWidth, float referenceHeight) {
        Viewport viewport;
        viewport.width = width;
        viewport.height = height;
        viewport.referenceWidth = referenceWidth;
        viewport.referenceHeight = referenceHeight;
        viewport.scale = std::min(float(width) / referenceWidth, float(height) / referenceHeight);
        viewport.left = (float(width) - referenceWidth * viewport.scale) / 2;
        viewport.top = (float(height) - referenceHeight * viewport.scale) / 2;
        return viewport;
    }

    [[nodiscard]] float X(float x) const { return left + x * scale; }
    [[nodiscard]] float Y(float y) const { return top + y * scale; }
    // A mesh vertex: on or past an edge of the reference screen it goes to the window's edge.
    [[nodiscard]] float MeshX(float x) const {
        return x <= 0 ? 0 : x >= referenceWidth ? float(width) : X(x);
    }
    [[nodiscard]] float MeshY(float y) const {
        return y <= 0 ? 0 : y >= referenceHeight ? float(height) : Y(y);
    }
    // The window's pixel under a point of the reference resolution, and back.
    [[nodiscard]] float ReferenceX(float pixelX) const { return (pixelX - left) / scale; }
    [[nodiscard]] float ReferenceY(float pixelY) const { return (pixelY - top) / scale; }

    // The whole pixels a rectangle of the reference resolution covers.
    [[nodiscard]] PixelRect Pixels(const ScreenRect& rect) const {
        const int x0 = int(std::floor(X(rect.x)));
        const int y0 = int(std::floor(Y(rect.y)));
        return {x0, y0, int(std::ceil(X(rect.x + rect.width))) - x0,
                int(std::ceil(Y(rect.y + rect.height))) - y0};
    }
    [[nodiscard]] PixelRect Whole() const { return {0, 0, width, height}; }

    friend bool operator==(const Viewport&, const Viewport&) = default;
};

} // namespace zorvik::engine::frontend
