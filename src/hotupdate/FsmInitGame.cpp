#include "hotupdate/FsmInitGame.h"

#include "hotupdate/FsmLunchHotUpdate.h"
#include "runtime/kit/ObjectPoolService.h"

namespace zorvik {

tasks::Task<> FsmInitGame::OnEnter() {
    co_await Prepare();
}

tasks::Task<> FsmInitGame::Prepare() {
    kit::ObjectPoolService::Initialize();
    _machine->ChangeState<FsmLunchHotUpdate>();
    co_return;
}

} // namespace zorvik
