#pragma once

#include "runtime/base/Result.h"
#include "runtime/timeline/PlayableGraph.h"

namespace zorvik::engine {
class Fields;
class GameObject;
} // namespace zorvik::engine

namespace zorvik::timeline {

// Authored content that makes a playable when a timeline is played; shared by every player of the timeline.
class PlayableAsset {
public:
    virtual ~PlayableAsset() = default;

    // Creates this asset's playable in `graph`; `owner` is the object whose player builds the graph.
    virtual Playable CreatePlayable(PlayableGraph& graph, engine::GameObject* owner) const = 0;
    // Takes the values an authored timeline gives the asset; called once, while the timeline is read. A value
    // the asset does not take is an error naming it ("alpha: expected a number from 0 to 1").
    virtual base::Status Deserialize(const engine::Fields& values) = 0;
};

} // namespace zorvik::timeline
