#pragma once

#include "patch/states/IPatchContext.h"
#include "runtime/kit/StateMachine.h"

namespace zorvik {

// The base of every patch state: it keeps its machine, and each operation does nothing until a state says
// otherwise.
class PatchStateNode : public kit::IStateNode {
public:
    tasks::Task<> OnCreate(kit::StateMachine* machine) override {
        _machine = machine;
        co_return;
    }
    tasks::Task<> OnEnter() override { co_return; }
    tasks::Task<> OnUpdate() override { co_return; }
    tasks::Task<> OnExit() override { co_return; }

protected:
    [[nodiscard]] IPatchContext& Context() const { return IPatchContext::Of(*_machine); }

    kit::StateMachine* _machine = nullptr;
};

} // namespace zorvik
