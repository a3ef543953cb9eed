#pragma once

#include "runtime/engine/GameObject.h"
#include "runtime/timeline/PlayableAsset.h"
#include "runtime/timeline/PropertyCollector.h"

#include <memory>
#include <type_traits>
#include <typeindex>

namespace zorvik::timeline {

class TimelinePlayer;

// The colour a track kind is shown in by a timeline editor.
struct TrackColor {
    float r = 0, g = 0, b = 0;
};

// What a track kind declares: the type of its clips, the type of the object it binds to, its display colour.
struct TrackDeclaration {
    std::type_index clipType;
    std::type_index bindingType;
    TrackColor displayColor;
};

// A track of a timeline: its clips feed a mixer, which writes the blended result to the bound object.
class TrackAsset {
public:
    virtual ~TrackAsset() = default;

    [[nodiscard]] virtual const TrackDeclaration& Declaration() const = 0;
    // A new clip asset of the track's clip type, with default values.
    [[nodiscard]] virtual std::unique_ptr<PlayableAsset> CreateClip() const = 0;
    // The object of the track's binding type on `target`, or `target` itself when it has none (the mixer then
    // meets an object of the wrong kind and leaves it alone).
    [[nodiscard]] virtual engine::Object* ResolveBinding(engine::GameObject& target) const = 0;

    // Creates the mixer in `graph` with one input per clip; `owner` is the object whose player builds the
    // graph.
    virtual Playable CreateTrackMixer(PlayableGraph& graph, engine::GameObject* owner,
                                      int inputCount) const = 0;
    // Registers what the track changes, for an editor preview. A track registers nothing of its own here.
    virtual void GatherProperties(const TimelinePlayer& /*director*/,
                                  PropertyCollector& /*collector*/) const {}
};

// A track whose clips are `Clip` assets and whose bound object is a `Binding`.
template <typename Clip, typename Binding> class TrackAssetOf : public TrackAsset {
public:
    static_assert(std::is_base_of_v<PlayableAsset, Clip>);
    static_assert(std::is_base_of_v<engine::Component, Binding>);

    explicit TrackAssetOf(TrackColor displayColor)
        : _declaration{typeid(Clip), typeid(Binding), displayColor} {}

    [[nodiscard]] const TrackDeclaration& Declaration() const override { return _declaration; }
    [[nodiscard]] std::unique_ptr<PlayableAsset> CreateClip() const override {
        return std::make_unique<Clip>();
    }
    [[nodiscard]] engine::Object* ResolveBinding(engine::GameObject& target) const override {
        if (auto* component = target.GetComponent<Binding>())
            return component;
        return &target;
    }

private:
    TrackDeclaration _declaration;
};

} // namespace zorvik::timeline
