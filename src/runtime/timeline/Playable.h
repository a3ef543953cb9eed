#pragma once

#include "runtime/base/TypeName.h"

#include <stdexcept>
#include <string>

namespace zorvik::timeline {

class PlayableBehaviour;
class PlayableGraph;

// A handle to one node of a playable graph: a behaviour and its weighted inputs. A default-constructed handle
// is null. Handles stay valid as long as their graph lives.
class Playable {
public:
    Playable() = default;

    [[nodiscard]] bool IsNull() const { return _graph == nullptr; }
    [[nodiscard]] PlayableGraph* Graph() const { return _graph; }

    [[nodiscard]] int GetInputCount() const;
    [[nodiscard]] float GetInputWeight(int input) const;
    void SetInputWeight(int input, float weight);
    // The playable connected to `input`, or a null handle when none is.
    [[nodiscard]] Playable GetInput(int input) const;

    [[nodiscard]] PlayableBehaviour* Behaviour() const;
    // The behaviour of the playable connected to `input`; throws std::logic_error when none is connected or
    // its behaviour is not a T, since that is a graph built wrongly.
    template <typename T> [[nodiscard]] T& GetInputBehaviour(int input) const {
        Playable source = GetInput(input);
        T* behaviour = source.IsNull() ? nullptr : dynamic_cast<T*>(source.Behaviour());
        if (!behaviour)
            throw std::logic_error("input " + std::to_string(input) + " has no behaviour of type " +
                                   base::TypeName(typeid(T)));
        return *behaviour;
    }

    friend bool operator==(Playable, Playable) = default;

private:
    friend class PlayableGraph;
    Playable(PlayableGraph* graph, int index) : _graph(graph), _index(index) {}
    [[nodiscard]] PlayableGraph* Checked() const;

    PlayableGraph* _graph = nullptr;
    int _index = -1;
};

} // namespace zorvik::timeline
