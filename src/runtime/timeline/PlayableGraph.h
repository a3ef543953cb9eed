#pragma once

#include "runtime/engine/Object.h"
#include "runtime/timeline/Playable.h"
#include "runtime/timeline/PlayableBehaviour.h"

#include <memory>
#include <vector>

namespace zorvik::timeline {

// Playables and the outputs they drive. The graph owns every behaviour; Playable handles point into it, so a
// graph is neither copied nor moved.
class PlayableGraph {
public:
    PlayableGraph() = default;
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    // A new playable with `inputCount` unconnected inputs of weight 0.
    Playable AddPlayable(std::unique_ptr<PlayableBehaviour> behaviour, int inputCount);
    // Connects `source` to input `input` of `destination`; both must belong to this graph.
    void Connect(Playable source, Playable destination, int input, float weight = 0);
    // `source` drives `target`: Evaluate calls its behaviour's ProcessFrame with the target.
    void AddOutput(Playable source, engine::ObjectRef<engine::Object> target);

    // One frame: ProcessFrame of every output's playable, in the order the outputs were added.
    void Evaluate(const FrameInfo& info);

    [[nodiscard]] int PlayableCount() const { return static_cast<int>(_nodes.size()); }
    [[nodiscard]] int OutputCount() const { return static_cast<int>(_outputs.size()); }

private:
    friend class Playable;
    struct Input {
        int source = -1;
        float weight = 0;
    };
    struct Node {
        std::unique_ptr<PlayableBehaviour> behaviour;
        std::vector<Input> inputs;
    };
    struct Output {
        Playable source;
        engine::ObjectRef<engine::Object> target;
    };

    Node& NodeOf(Playable playable);
    Input& InputOf(Playable playable, int input);

    std::vector<Node> _nodes;
    std::vector<Output> _outputs;
};

// Playables whose behaviour is a T.
template <typename T> struct ScriptPlayable {
    // A playable whose behaviour is a copy of `behaviourTemplate`.
    static Playable Create(PlayableGraph& graph, const T& behaviourTemplate, int inputCount = 0) {
        return graph.AddPlayable(std::make_unique<T>(behaviourTemplate), inputCount);
    }
    // A playable with a new default behaviour.
    static Playable Create(PlayableGraph& graph, int inputCount = 0) {
        return graph.AddPlayable(std::make_unique<T>(), inputCount);
    }
};

} // namespace zorvik::timeline
