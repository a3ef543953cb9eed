#include "runtime/engine/frontend/window/WindowIcon.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorvik::engine::frontend {

namespace {

constexpr int IconSize = 64;
constexpr float Corner = 12;
constexpr float Stroke = 7;

// How much of the pixel centred at (x, y) lies inside the rounded square, 0 to 1 (its edge is smoothed over a
// pixel).
float InsideSquare(float x, float y) {
    const float half = IconSize / 2.0f;
    const float dx = std::max(std::fabs(x - half) - (half - Corner), 0.0f);
    const float dy = std::max(std::fabs(y - half) - (half - Corner), 0.0f);
    return std::clamp(Corner - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
}

float DistanceToSegment(float x, float y, float ax, float ay, float bx, float by) {
    const float vx = bx - ax;
    const float vy = by - ay;
    const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(x - (ax + t * vx), y - (ay + t * vy));
}

// How much of the pixel the Z covers: its top bar, its diagonal and its bottom bar.
float InsideZ(float x, float y) {
    const float left = 18;
    const float right = 46;
    const float top = 19;
    const float bottom = 45;
    const float distance = std::min({DistanceToSegment(x, y, left, top, right, top),
                                     DistanceToSegment(x, y, right, top, left, bottom),
                                     DistanceToSegment(x, y, left, bottom, right, bottom)});
    return std::clamp(Stroke / 2 - distance + 0.5f, 0.0f, 1.0f);
}

std::uint8_t Mix(float from, float to, float amount) {
    return static_cast<std::uint8_t>(std::lround(255 * (from + (to - from) * amount)));
}

} // namespace

SDL_Surface* PaintWindowIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, IconSize, IconSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
        return nullptr;
    for (int y = 0; y < IconSize; ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(icon->pixels) + std::ptrdiff_t(y) * icon->pitch;
        for (int x = 0; x < IconSize; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            // The background's gradient, from its purple corner to its blue one.
            const float along = (px + py) / (2.0f * IconSize);
            const float z = InsideZ(px, py);
            std::uint8_t* pixel = row + 4 * x;
            pixel[0] = Mix(0.55f + (0.2f - 0.55f) * along, 0.97f, z);
            pixel[1] = Mix(0.22f + (0.5f - 0.22f) * along * 0.6f, 0.95f, z);
            pixel[2] = Mix(0.45f + (0.9f - 0.45f) * along, 1.0f, z);
            pixel[3] = static_cast<std::uint8_t>(std::lround(255 * InsideSquare(px, py)));
        }
    }
    return icon;
}

} // namespace zorvik::engine::frontend
