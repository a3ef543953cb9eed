#include "patch/states/FsmInitialize.h"

#include "boot/PatchManager.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmUpdateVersion.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/EditorSimulateModeHelper.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/base/Log.h"

tasks::Task<> FsmInitialize::OnEnter() {
    PatchEventDefine::PatchStatesChange::SendEventMessage("初始化资源包！");
    co_await InitPackage();
}

assets::InitializeParameters FsmInitialize::BuildParameters(assets::EPlayMode playMode) {
    switch (playMode) {
    case assets::EPlayMode::EditorSimulateMode:
        return assets::EditorSimulateModeParameters{
            assets::EditorSimulateModeHelper::SimulateBuild(PublicData::PackageName)};
    case assets::EPlayMode::OfflinePlayMode:
        return assets::OfflinePlayModeParameters{std::make_unique<GameDecryptionServices>()};
    case assets::EPlayMode::HostPlayMode:
        break;
    }
    std::string hostServer = HttpHelper::GetHostServerVersionPath(PublicData::Version);
    return assets::HostPlayModeParameters{std::make_unique<GameDecryptionServices>(),
                                          std::make_unique<GameQueryServices>(), hostServer, hostServer};
}

tasks::Task<> FsmInitialize::InitPackage() {
    assets::EPlayMode playMode = PatchManager::Instance()->PlayMode();
    const std::string& packageName = PublicData::PackageName;

    assets::ResourcePackage* package = assets::AssetSystem::TryGetPackage(packageName);
    if (!package) {
        package = &assets::AssetSystem::CreatePackage(packageName);
        assets::AssetSystem::SetDefaultPackage(*package);
    }

    std::shared_ptr<assets::InitializationOperation> operation;
    try {
        operation = package->InitializeAsync(BuildParameters(playMode));
    } catch (const std::exception& error) {
        // Only the simulated build throws, outside the development tree: the user sees the same retry box.
        operation = assets::InitializationOperation::Refused(*package, error.what());
    }
    co_await *operation;

    if (package->InitializeStatus() == assets::EOperationStatus::Succeed) {
        _machine->ChangeState<FsmUpdateVersion>();
    } else {
        base::Log::Warning(operation->Error());
        PatchEventDefine::InitializeFailed::SendEventMessage();
    }
}
