/*
 * Forwards the flow on entry, with no wait or event.
 */
#include "patch/states/FsmDownloadOver.h"

#include "hotupdate/FsmLoadHotUpdateDll.h"

tasks::Task<> FsmDownloadOver::OnEnter() {
    _machine->ChangeState<FsmLoadHotUpdateDll>();
    co_return;
}
