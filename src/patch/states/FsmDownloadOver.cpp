#include "patch/states/FsmDownloadOver.h"

namespace zorvik {

tasks::Task<> FsmDownloadOver::OnEnter() {
    _machine->ChangeState(Context().CodeLoadingState());
    co_return;
}

} // namespace zorvik
