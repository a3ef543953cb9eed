#include "patch/states/FsmPatchDone.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/PublicData.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/SceneHandle.h"
#include "runtime/engine/Engine.h"
#include "runtime/tasks/Scheduler.h"

namespace zorvik {

tasks::Task<> FsmPatchDone::OnEnter() {
    PatchEventDefine::PatchStatesChange::SendEventMessage("开始游戏！");
    co_await Prepare();
}

tasks::Task<> FsmPatchDone::Prepare() {
    auto handle = assets::AssetSystem::LoadSceneAsync("HomeScene", true, 100);
    // Named: GCC 12 destroys a capturing lambda temporary of a co_await expression twice when the await
    // throws.
    auto loaded = tasks::WaitUntil([handle] { return handle->IsDone(); });
    co_await loaded;
    if (assets::ResourcePackage* package = assets::AssetSystem::TryGetPackage(PublicData::PackageName))
        package->UnloadUnusedAssets();
    co_await tasks::Delay(1.0);
    // Looked up by name only after the delay, since the window may be gone by then.
    if (engine::GameObject* window = engine::Engine::Get().Find("PatchWindow"))
        engine::Engine::Get().DestroyImmediate(*window);
    _prepared = true;
}

} // namespace zorvik
