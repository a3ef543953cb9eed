#include "patch/states/FsmClearCache.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmPatchDone.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/remote/PackageRemote.h"

namespace zorvik {

tasks::Task<> FsmClearCache::OnEnter() {
    PatchEventDefine::PatchStatesChange::SendEventMessage("清理未使用的缓存文件！");
    assets::ResourcePackage* package = assets::AssetSystem::GetPackage(PublicData::PackageName);
    if (!package)
        co_return;
    auto operation = assets::ClearUnusedCacheFilesAsync(*package);
    // The lambda holds a bare `this`, so the state object must outlive the operation.
    operation->AddCompleted([this](assets::AsyncOperationBase& finished) { Operation_Completed(finished); });
    co_return;
}

void FsmClearCache::Operation_Completed(assets::AsyncOperationBase&) {
    _machine->ChangeState<FsmPatchDone>();
}

} // namespace zorvik
