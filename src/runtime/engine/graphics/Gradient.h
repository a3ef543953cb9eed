#pragma once

#include "runtime/engine/ui/Color.h"

#include <vector>

namespace zorvik::engine {

struct GradientColorKey {
    // Only red, green and blue are used; alpha comes from the alpha keys.
    Color color;
    float time = 0;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

enum class GradientMode {
    // Between two keys the value is interpolated linearly.
    Blend,
    // Between two keys the value is that of the later key.
    Fixed,
};

// A colour ramp over 0..1 made of colour keys and alpha keys. Before the first key and after the last one the
// nearest key's value holds; without keys the colour is white and the alpha 1.
class Gradient {
public:
    Gradient() = default;
    Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys,
             GradientMode mode = GradientMode::Blend);

    // The keys are kept sorted by time.
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    [[nodiscard]] const std::vector<GradientColorKey>& ColorKeys() const { return _colorKeys; }
    [[nodiscard]] const std::vector<GradientAlphaKey>& AlphaKeys() const { return _alphaKeys; }
    [[nodiscard]] GradientMode Mode() const { return _mode; }
    void SetMode(GradientMode mode) { _mode = mode; }

    // The colour at `time`, clamped to 0..1 (NaN counts as 0), so the result is finite for finite keys.
    [[nodiscard]] Color Evaluate(float time) const;

private:
    std::vector<GradientColorKey> _colorKeys;
    std::vector<GradientAlphaKey> _alphaKeys;
    GradientMode _mode = GradientMode::Blend;
};

} // namespace zorvik::engine
