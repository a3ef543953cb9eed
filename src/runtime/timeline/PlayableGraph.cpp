/*
 * Stores playables in a vector and resolves handles, which are a graph pointer and an index, back
 * to them. Because a handle holds no address of a node, it survives the growth of the vector.
 * Access to a node goes through NodeOf and access to an input through InputOf, which throw on a
 * foreign handle or a bad index. Evaluate runs the playables that drive outputs and no others;
 * what is connected below them is reached through the inputs of the handle they are given.
 */
#include "runtime/timeline/PlayableGraph.h"

#include <stdexcept>
#include <string>

namespace zorvik::timeline {

Playable PlayableGraph::AddPlayable(std::unique_ptr<PlayableBehaviour> behaviour, int inputCount) {
    if (!behaviour || inputCount < 0)
        throw std::invalid_argument("a playable needs a behaviour and a non-negative input count");
    // Nodes are appended and not removed, so the index handed out here stays right for the graph's
    // whole life.
    _nodes.push_back({std::move(behaviour), std::vector<Input>(static_cast<std::size_t>(inputCount))});
    return Playable(this, static_cast<int>(_nodes.size()) - 1);
}

void PlayableGraph::Connect(Playable source, Playable destination, int input, float weight) {
    // Called for its check alone: the index of another graph's playable would otherwise name an
    // unrelated node here.
    NodeOf(source);
    // Connecting an input again replaces both its source and its weight.
    InputOf(destination, input) = {source._index, weight};
}

void PlayableGraph::AddOutput(Playable source, engine::ObjectRef<engine::Object> target) {
    NodeOf(source);
    _outputs.push_back({source, std::move(target)});
}

void PlayableGraph::Evaluate(const FrameInfo& info) {
    // ProcessFrame must not add outputs to this graph, since growing the vector would invalidate
    // this loop.
    for (const Output& output : _outputs)
        NodeOf(output.source).behaviour->ProcessFrame(output.source, info, output.target.Get());
}

PlayableGraph::Node& PlayableGraph::NodeOf(Playable playable) {
    if (playable._graph != this || playable._index < 0 || playable._index >= PlayableCount())
        throw std::invalid_argument("playable does not belong to this graph");
    return _nodes[static_cast<std::size_t>(playable._index)];
}

PlayableGraph::Input& PlayableGraph::InputOf(Playable playable, int input) {
    Node& node = NodeOf(playable);
    if (input < 0 || static_cast<std::size_t>(input) >= node.inputs.size())
        throw std::out_of_range("input " + std::to_string(input) + " of a playable with " +
                                std::to_string(node.inputs.size()));
    return node.inputs[static_cast<std::size_t>(input)];
}

int Playable::GetInputCount() const {
    // A null handle has 0 inputs here, whereas the other accessors throw for it through Checked.
    return static_cast<int>(Graph() ? _graph->NodeOf(*this).inputs.size() : 0);
}

float Playable::GetInputWeight(int input) const {
    return Checked()->InputOf(*this, input).weight;
}

void Playable::SetInputWeight(int input, float weight) {
    Checked()->InputOf(*this, input).weight = weight;
}

Playable Playable::GetInput(int input) const {
    const int source = Checked()->InputOf(*this, input).source;
    return source < 0 ? Playable() : Playable(_graph, source);
}

PlayableBehaviour* Playable::Behaviour() const {
    return Checked()->NodeOf(*this).behaviour.get();
}

PlayableGraph* Playable::Checked() const {
    if (!_graph)
        throw std::logic_error("null playable");
    return _graph;
}

} // namespace zorvik::timeline
