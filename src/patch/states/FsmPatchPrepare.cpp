#include "patch/states/FsmPatchPrepare.h"

#include "patch/states/FsmCheckNetwork.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/Resources.h"

#include <stdexcept>

namespace zorvik {

tasks::Task<> FsmPatchPrepare::OnEnter() {
    // The window ships with the app, so a missing or broken template is a build fault.
    auto window = engine::Resources::Instance().LoadTemplate("PatchWindow");
    if (!window)
        throw std::logic_error(window.Error());
    auto created = engine::Engine::Get().Instantiate(*window, nullptr);
    if (!created)
        throw std::logic_error(created.Error());
    _machine->ChangeState<FsmCheckNetwork>();
    co_return;
}

tasks::Task<> FsmPatchPrepare::OnExit() {
    base::Log::Info("------- 退出 FsmPatchPrepare");
    co_return;
}

} // namespace zorvik
