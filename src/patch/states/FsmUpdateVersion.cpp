#include "patch/states/FsmUpdateVersion.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmCheckNetwork.h"
#include "patch/states/FsmUpdateManifest.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/remote/PackageRemote.h"
#include "runtime/base/Log.h"

#include <fmt/format.h>

namespace zorvik {

tasks::Task<> FsmUpdateVersion::OnEnter() {
    // A retry after a failed network check lands here before any package was made; running the checks again
    // is the only way on.
    if (!assets::AssetSystem::TryGetPackage(PublicData::PackageName)) {
        base::Log::Warning(fmt::format("资源包{}尚未创建，重新检查网络", PublicData::PackageName));
        _machine->ChangeState<FsmCheckNetwork>();
        // The query below dereferences the package, so it must not run once the machine has been
        // sent back.
        co_return;
    }
    PatchEventDefine::PatchStatesChange::SendEventMessage("获取最新的资源版本 !");
    co_await GetStaticVersion();
}

tasks::Task<> FsmUpdateVersion::GetStaticVersion() {
    assets::ResourcePackage* package = assets::AssetSystem::GetPackage(PublicData::PackageName);
    auto operation = assets::UpdatePackageVersionAsync(*package, true, 60);
    co_await *operation;

    if (operation->Status() == assets::EOperationStatus::Succeed) {
        Context().SetPackageVersion(operation->PackageVersion());
        _machine->ChangeState<FsmUpdateManifest>();
    } else {
        base::Log::Warning(operation->Error());
        PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage();
    }
}

} // namespace zorvik
