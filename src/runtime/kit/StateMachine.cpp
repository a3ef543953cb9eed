#include "runtime/kit/StateMachine.h"

#include "runtime/base/Log.h"
#include "runtime/base/TypeName.h"

#include <fmt/format.h>
#include <stdexcept>

namespace zorvik::kit {

namespace {
StateMachine::Observer observer;
}

void StateMachine::SetObserver(Observer next) {
    observer = std::move(next);
}

void StateMachine::Notify(const IStateNode* exited, const IStateNode& entered) const {
    if (observer)
        observer(*this, exited, entered);
}

void StateMachine::AddNode(std::unique_ptr<IStateNode> node) {
    // The reference outlives the move below, since moving the pointer leaves the node itself in
    // place.
    IStateNode& added = *node;
    std::type_index type = typeid(added);
    if (_nodes.contains(type)) {
        base::Log::Error(fmt::format("State node already existed : {}", base::TypeName(type)));
        return;
    }
    _nodes.emplace(type, std::move(node));
    _order.push_back(type);
    (void)added.OnCreate(this);
}

void StateMachine::Run(std::type_index entry) {
    IStateNode* node = Lookup(entry);
    if (!node)
        throw std::logic_error(fmt::format("State node not found : {}", base::TypeName(entry)));
    _current = node;
    // Previous starts as the entry node itself, so it is not null after a start.
    _previous = node;
    _enteredAt = std::chrono::steady_clock::now();
    Notify(nullptr, *node);
    (void)_current->OnEnter();
}

void StateMachine::ChangeState(std::type_index next) {
    IStateNode* node = Lookup(next);
    if (!node) {
        base::Log::Error(fmt::format("Can not found state node : {}", base::TypeName(next)));
        return;
    }
    // Without a Run before it, current is null: nothing is exited and the observer gets null.
    _previous = _current;
    if (_current && base::Log::Enabled(base::Level::Debug)) {
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          _enteredAt);
        base::Log::Debug(fmt::format("State {} took {} ms, next {}", CurrentNodeName(), took.count(),
                                     base::TypeName(next)));
    }
    _enteredAt = std::chrono::steady_clock::now();
    if (_current)
        (void)_current->OnExit();
    Notify(_previous, *node);
    // Current moves before OnEnter, so a ChangeState made inside OnEnter exits this node, not the
    // old one.
    _current = node;
    (void)_current->OnEnter();
}

void StateMachine::Update() {
    if (_current)
        (void)_current->OnUpdate();
}

std::string StateMachine::CurrentNodeName() const {
    return _current ? base::TypeName(typeid(*_current)) : std::string();
}

IStateNode* StateMachine::Lookup(std::type_index type) const {
    auto it = _nodes.find(type);
    return it == _nodes.end() ? nullptr : it->second.get();
}

} // namespace zorvik::kit
