#include "HeadlessCompletion.h"

#include "boot/PatchManager.h"
#include "hotupdate/HotUpdateManager.h"
#include "patch/states/FsmPatchDone.h"

namespace zorvik {

namespace {

bool FlowCompleted() {
    PatchManager* manager = PatchManager::Instance();
    kit::StateMachine* machine = manager ? manager->Machine() : nullptr;
    auto* done = machine ? dynamic_cast<FsmPatchDone*>(machine->CurrentNode()) : nullptr;
    return done && done->IsPrepared();
}

bool GameCodeLoaded() {
    HotUpdateManager* code = HotUpdateManager::Instance();
    return code && code->AllModulesLoaded;
}

} // namespace

HeadlessCompletion::HeadlessCompletion(engine::Engine& world)
    : _world(world), _system(world.AddSystem(engine::Engine::Phase::Update, [this] { Check(); })) {}

HeadlessCompletion::~HeadlessCompletion() {
    _world.RemoveSystem(_system);
}

// Runs before the frame's continuations, so it sees a flow that completed in the previous frame.
void HeadlessCompletion::Check() {
    if (FlowCompleted() && !_world.Find("PatchWindow"))
        _world.Quit(GameCodeLoaded() ? 0 : HeadlessCodeNotLoadedStatus);
}

} // namespace zorvik
