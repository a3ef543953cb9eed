#include "patch/states/FsmInitialize.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmUpdateVersion.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/EditorSimulateModeHelper.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/tasks/Scheduler.h"

namespace zorvik {

namespace {

// Built outside the coroutine: GCC 12 destroys the captures of a lambda made inside a co_await expression
// once too often.
tasks::detail::WaitAwaiter
DoneOrWaitingForCache(const std::shared_ptr<assets::InitializationOperation>& operation) {
    return tasks::WaitUntil([operation] { return operation->IsDone() || operation->WaitsForCache(); });
}

tasks::detail::WaitAwaiter DoneOrEscape(const std::shared_ptr<assets::InitializationOperation>& operation) {
    return tasks::WaitUntil([operation] {
        return operation->IsDone() || engine::Engine::Get().Input().GetKeyDown(engine::Key::Escape);
    });
}

// Waits for the initialization. While another launcher holds the package's cache the tip says so, the frames
// go on, and Esc quits the app: then false.
tasks::Task<bool> AwaitInitialization(std::shared_ptr<assets::InitializationOperation> operation) {
    co_await DoneOrWaitingForCache(operation);
    if (operation->IsDone())
        co_return true;
    PatchEventDefine::PatchStatesChange::SendEventMessage("等待另一个启动器释放资源缓存！");
    co_await DoneOrEscape(operation);
    // Asked again because the key press ends the wait too. If the initialization is done by now,
    // it wins over Escape and the app goes on.
    if (operation->IsDone())
        co_return true;
    engine::Engine::Get().Quit();
    co_return false;
}

} // namespace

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
    // With version "1.1.7" on a PC the address ends in "/CDN/PC/DefaultPackage/Default/1.1.7".
    // Both address parameters receive this same text.
    std::string hostServer = HttpHelper::GetHostServerVersionPath(PublicData::Version);
    return assets::HostPlayModeParameters{std::make_unique<GameDecryptionServices>(),
                                          std::make_unique<GameQueryServices>(), hostServer, hostServer};
}

tasks::Task<> FsmInitialize::InitPackage() {
    assets::EPlayMode playMode = Context().PlayMode();
    const std::string& packageName = PublicData::PackageName;

    assets::ResourcePackage* package = assets::AssetSystem::TryGetPackage(packageName);
    if (!package) {
        package = &assets::AssetSystem::CreatePackage(packageName);
        assets::AssetSystem::SetDefaultPackage(*package);
    }

    // The release the manifest update takes must be of the resource version the flow is updating to.
    package->SetResourceVersion(playMode == assets::EPlayMode::HostPlayMode ? PublicData::Version : "");
    std::shared_ptr<assets::InitializationOperation> operation;
    try {
        operation = package->InitializeAsync(BuildParameters(playMode));
    } catch (const std::exception& error) {
        // Only the simulated build throws, outside the development tree: the user sees the same retry box.
        operation = assets::InitializationOperation::Refused(*package, error.what());
    }
    if (!co_await AwaitInitialization(operation))
        co_return;

    if (package->InitializeStatus() == assets::EOperationStatus::Succeed) {
        _machine->ChangeState<FsmUpdateVersion>();
    } else {
        base::Log::Warning(operation->Error());
        PatchEventDefine::InitializeFailed::SendEventMessage();
    }
}

} // namespace zorvik
