#include "hotupdate/HotUpdateGameManager.h"

#include "hotupdate/FsmInitGame.h"
#include "hotupdate/FsmLunchHotUpdate.h"
#include "patch/messages/SceneEventDefine.h"
#include "runtime/base/Log.h"

namespace zorvik {

void HotUpdateGameManager::Run() {
    if (_isRun) {
        base::Log::Warning("补丁更新已经正在进行中!");
        return;
    }
    _isRun = true;
    auto listener = [this](const kit::IEventMessage& message) { OnHandleEventMessage(message); };
    _eventGroup.AddListener<SceneEventDefine::ChangeToHomeScene>(listener);
    _eventGroup.AddListener<SceneEventDefine::ChangeToBattleScene>(listener);
    base::Log::Info("开启游戏流程...");
    _machine = std::make_unique<kit::StateMachine>(this);
    _machine->AddNode<FsmInitGame>();
    _machine->AddNode<FsmLunchHotUpdate>();
    _machine->Run<FsmInitGame>();
}

void HotUpdateGameManager::OnHandleEventMessage(const kit::IEventMessage& message) {
    // The exact type is compared, so ChangeToBattleScene arrives here and changes nothing.
    if (typeid(message) == typeid(SceneEventDefine::ChangeToHomeScene))
        _machine->ChangeState<FsmLunchHotUpdate>();
}

tasks::Task<> HotUpdateGameManager::OnCreate(std::any) {
    co_return;
}

tasks::Task<> HotUpdateGameManager::OnUpdate() {
    if (_machine)
        _machine->Update();
    co_return;
}

tasks::Task<> HotUpdateGameManager::OnDestroy() {
    _eventGroup.RemoveAllListener();
    co_return;
}

} // namespace zorvik
