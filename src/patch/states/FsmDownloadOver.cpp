#include "patch/states/FsmDownloadOver.h"

#include "hotupdate/FsmLoadHotUpdateDll.h"

namespace zorvik {

tasks::Task<> FsmDownloadOver::OnEnter() {
    _machine->ChangeState<FsmLoadHotUpdateDll>();
    co_return;
}

} // namespace zorvik
