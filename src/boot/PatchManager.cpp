#include "boot/PatchManager.h"

#include "hotupdate/FsmLoadHotUpdateDll.h"
#include "patch/messages/UserEventDefine.h"
#include "patch/states/FsmCheckForceUpdate.h"
#include "patch/states/FsmCheckNetwork.h"
#include "patch/states/FsmCheckVersion.h"
#include "patch/states/FsmClearCache.h"
#include "patch/states/FsmCreateDownloader.h"
#include "patch/states/FsmDownloadFiles.h"
#include "patch/states/FsmDownloadOver.h"
#include "patch/states/FsmInitialize.h"
#include "patch/states/FsmPatchDone.h"
#include "patch/states/FsmPatchPrepare.h"
#include "patch/states/FsmUpdateManifest.h"
#include "patch/states/FsmUpdateVersion.h"
#include "runtime/base/Log.h"
#include "runtime/base/NotImplementedError.h"
#include "runtime/base/TypeName.h"

namespace zorvik {

void PatchManager::Run(assets::EPlayMode playMode) {
    if (_isRun) {
        base::Log::Warning("补丁更新已经正在进行中!");
        return;
    }
    _playMode = playMode;
    _isRun = true;

    auto handler = [this](const kit::IEventMessage& message) { OnHandleEventMessage(message); };
    _eventGroup.AddListener<UserEventDefine::UserTryInitialize>(handler);
    _eventGroup.AddListener<UserEventDefine::UserBeginDownloadWebFiles>(handler);
    _eventGroup.AddListener<UserEventDefine::UserTryUpdatePackageVersion>(handler);
    _eventGroup.AddListener<UserEventDefine::UserTryUpdatePatchManifest>(handler);
    _eventGroup.AddListener<UserEventDefine::UserTryDownloadWebFiles>(handler);

    base::Log::Info("开启补丁更新流程...");
    _machine = std::make_unique<kit::StateMachine>(static_cast<IPatchContext*>(this));
    _machine->AddNode<FsmPatchPrepare>();
    _machine->AddNode<FsmCheckNetwork>();
    _machine->AddNode<FsmCheckForceUpdate>();
    _machine->AddNode<FsmCheckVersion>();
    _machine->AddNode<FsmInitialize>();
    _machine->AddNode<FsmUpdateVersion>();
    _machine->AddNode<FsmUpdateManifest>();
    _machine->AddNode<FsmCreateDownloader>();
    _machine->AddNode<FsmDownloadFiles>();
    _machine->AddNode<FsmDownloadOver>();
    _machine->AddNode<FsmLoadHotUpdateDll>();
    _machine->AddNode<FsmClearCache>();
    _machine->AddNode<FsmPatchDone>();
    _machine->Run<FsmPatchPrepare>();
}

std::type_index PatchManager::CodeLoadingState() const {
    return typeid(FsmLoadHotUpdateDll);
}

// typeid compares exact types, so an event derived from one of these five would reach the throw.
// Each AddListener in Run needs its branch here. UserTryDownloadWebFiles goes back to
// FsmCreateDownloader, while UserBeginDownloadWebFiles goes straight to FsmDownloadFiles.
void PatchManager::OnHandleEventMessage(const kit::IEventMessage& message) {
    if (typeid(message) == typeid(UserEventDefine::UserTryInitialize))
        _machine->ChangeState<FsmInitialize>();
    else if (typeid(message) == typeid(UserEventDefine::UserBeginDownloadWebFiles))
        _machine->ChangeState<FsmDownloadFiles>();
    else if (typeid(message) == typeid(UserEventDefine::UserTryUpdatePackageVersion))
        _machine->ChangeState<FsmUpdateVersion>();
    else if (typeid(message) == typeid(UserEventDefine::UserTryUpdatePatchManifest))
        _machine->ChangeState<FsmUpdateManifest>();
    else if (typeid(message) == typeid(UserEventDefine::UserTryDownloadWebFiles))
        _machine->ChangeState<FsmCreateDownloader>();
    else
        throw base::NotImplementedError(base::TypeName(typeid(message)));
}

tasks::Task<> PatchManager::OnCreate(std::any) {
    co_return;
}

tasks::Task<> PatchManager::OnUpdate() {
    // The machine does not exist until Run, so earlier updates do nothing.
    if (_machine)
        _machine->Update();
    co_return;
}

tasks::Task<> PatchManager::OnDestroy() {
    _eventGroup.RemoveAllListener();
    co_return;
}

} // namespace zorvik
