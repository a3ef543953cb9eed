#include "patch/states/FsmUpdateManifest.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmCreateDownloader.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/remote/PackageRemote.h"
#include "runtime/base/Log.h"

namespace zorvik {

tasks::Task<> FsmUpdateManifest::OnEnter() {
    PatchEventDefine::PatchStatesChange::SendEventMessage("更新资源清单！");
    co_await UpdateManifest();
}

tasks::Task<> FsmUpdateManifest::UpdateManifest() {
    assets::ResourcePackage* package = assets::AssetSystem::GetPackage(PublicData::PackageName);
    if (!package)
        co_return;
    auto operation = assets::UpdatePackageManifestAsync(*package, Context().PackageVersion(), true, 60);
    co_await *operation;

    if (operation->Status() == assets::EOperationStatus::Succeed) {
        operation->SavePackageVersion();
        _machine->ChangeState<FsmCreateDownloader>();
    } else {
        base::Log::Warning(operation->Error());
        PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage();
    }
}

} // namespace zorvik
