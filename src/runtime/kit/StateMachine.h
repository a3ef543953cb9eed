#pragma once

#include "runtime/tasks/Task.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace zorvik::kit {

class StateMachine;

// A state of a StateMachine. The machine starts these operations and never waits for their tasks, so an
// OnEnter that suspends goes on in later frames while its node is already current.
class IStateNode {
public:
    virtual ~IStateNode() = default;
    virtual tasks::Task<> OnCreate(StateMachine* machine) = 0;
    virtual tasks::Task<> OnEnter() = 0;
    virtual tasks::Task<> OnUpdate() = 0;
    virtual tasks::Task<> OnExit() = 0;
};

// Nodes keyed by their class, one per class. Owned by its owner; owns its nodes. Main thread only.
class StateMachine {
public:
    explicit StateMachine(void* owner) : _owner(owner) {}

    [[nodiscard]] void* Owner() const { return _owner; }

    // Adds a node and calls its OnCreate at once; a second node of a class already present is refused with an
    // error log and the first stays.
    void AddNode(std::unique_ptr<IStateNode> node);
    template <typename T> void AddNode() { AddNode(std::make_unique<T>()); }

    // Makes the node of `entry` current (and previous) and enters it. An entry never added is a mistake:
    // throws.
    void Run(std::type_index entry);
    template <typename T> void Run() { Run(typeid(T)); }

    // Exits the current node and enters the node of `next` within the call; `next` may be the current class,
    // which exits and re-enters it. An unknown class is logged as an error and changes nothing.
    void ChangeState(std::type_index next);
    template <typename T> void ChangeState() { ChangeState(typeid(T)); }

    // Calls the current node's OnUpdate; nothing while there is no current node.
    void Update();

    [[nodiscard]] std::size_t NodeCount() const { return _order.size(); }
    // The node classes in the order they were added.
    [[nodiscard]] const std::vector<std::type_index>& NodeTypes() const { return _order; }
    [[nodiscard]] IStateNode* CurrentNode() const { return _current; }
    [[nodiscard]] IStateNode* PreviousNode() const { return _previous; }
    [[nodiscard]] std::string CurrentNodeName() const;

    // Sees every change of node of every machine, after the old node's OnExit and before the new node's
    // OnEnter; `exited` is null when a machine starts. For diagnostics and tests; an empty function removes
    // it.
    using Observer =
        std::function<void(const StateMachine& machine, const IStateNode* exited, const IStateNode& entered)>;
    static void SetObserver(Observer observer);

private:
    IStateNode* Lookup(std::type_index type) const;
    void Notify(const IStateNode* exited, const IStateNode& entered) const;

    void* _owner;
    std::map<std::type_index, std::unique_ptr<IStateNode>> _nodes;
    std::vector<std::type_index> _order;
    IStateNode* _current = nullptr;
    IStateNode* _previous = nullptr;
    // When the current node was entered, for the debug log's timings.
    std::chrono::steady_clock::time_point _enteredAt;
};

} // namespace zorvik::kit
