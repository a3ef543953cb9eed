#include "runtime/engine/graphics/Gradient.h"

#include <algorithm>
#include <cmath>

namespace zorvik::engine {

namespace {

template <typename Key, typename Value, typename Get>
Value Sample(const std::vector<Key>& keys, float time, GradientMode mode, Value fallback, Get get) {
    if (keys.empty())
        return fallback;
    if (time <= keys.front().time)
        return get(keys.front());
    // Finds the first key at or after `time`. The early return above guarantees that `time` lies
    // past the first key, so keys[i - 1] is always the key before it.
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const Key& next = keys[i];
        if (time > next.time)
            continue;
        if (mode == GradientMode::Fixed)
            return get(next);
        const Key& previous = keys[i - 1];
        const float span = next.time - previous.time;
        // With keys at 0.2 and 0.6, time 0.3 gives k = 0.1 / 0.4 = 0.25, a quarter of the way to
        // the later key.
        const float k = span > 0 ? (time - previous.time) / span : 1;
        return get(previous) + (get(next) - get(previous)) * k;
    }
    return get(keys.back());
}

template <typename Key> void SortByTime(std::vector<Key>& keys) {
    // Stable, so keys with equal times keep the order they were given in. Two keys at 0.5 make a
    // hard step: the first holds up to and including 0.5, the last takes over just after it.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

} // namespace

Gradient::Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys,
                   GradientMode mode)
    : _mode(mode) {
    SetKeys(std::move(colorKeys), std::move(alphaKeys));
}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    _colorKeys = std::move(colorKeys);
    _alphaKeys = std::move(alphaKeys);
    SortByTime(_colorKeys);
    SortByTime(_alphaKeys);
}

Color Gradient::Evaluate(float time) const {
    const float t = std::isnan(time) ? 0.0f : std::clamp(time, 0.0f, 1.0f);
    Color color =
        Sample(_colorKeys, t, _mode, Color::White(), [](const GradientColorKey& key) { return key.color; });
    // Overwrites whatever alpha the colour keys carried or blended to.
    color.a = Sample(_alphaKeys, t, _mode, 1.0f, [](const GradientAlphaKey& key) { return key.alpha; });
    return color;
}

} // namespace zorvik::engine
