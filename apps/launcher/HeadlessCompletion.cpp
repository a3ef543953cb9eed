#include "HeadlessCompletion.h"

#include "boot/PatchManager.h"
#include "patch/states/FsmPatchDone.h"
#include "patch/window/PatchWindow.h"

namespace {

bool PatchWindowExists(engine::Engine& world) {
    bool found = false;
    auto visit = [&](const auto& self, engine::GameObject& object) -> void {
        found = found || (!object.IsDestroyed() && object.GetComponent<PatchWindow>());
        for (std::size_t i = 0; i < object.ChildCount() && !found; ++i)
            self(self, object.Child(i));
    };
    for (engine::Scene* scene : {&world.ActiveScene(), &world.SurvivorScene()})
        for (std::size_t i = 0; i < scene->RootCount() && !found; ++i)
            visit(visit, scene->Root(i));
    return found;
}

bool FlowCompleted() {
    PatchManager* manager = PatchManager::Instance();
    kit::StateMachine* machine = manager ? manager->Machine() : nullptr;
    auto* done = machine ? dynamic_cast<FsmPatchDone*>(machine->CurrentNode()) : nullptr;
    return done && done->IsPrepared();
}

} // namespace

HeadlessCompletion::HeadlessCompletion(engine::Engine& world)
    : _world(world), _system(world.AddSystem(engine::Engine::Phase::Update, [this] { Check(); })) {}

HeadlessCompletion::~HeadlessCompletion() {
    _world.RemoveSystem(_system);
}

// Runs before the frame's continuations, so it sees a flow that completed in the previous frame.
void HeadlessCompletion::Check() {
    if (FlowCompleted() && !PatchWindowExists(_world))
        _world.Quit(0);
}
