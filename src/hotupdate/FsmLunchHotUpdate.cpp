#include "hotupdate/FsmLunchHotUpdate.h"

#include "hotupdate/HotUpdatePackage.h"
#include "patch/server/PublicData.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/tasks/Scheduler.h"

namespace zorvik {

tasks::Task<> FsmLunchHotUpdate::OnEnter() {
    co_await Prepare();
}

tasks::Task<> FsmLunchHotUpdate::Prepare() {
    HotUpdatePackage* package = HotUpdatePackage::Find(PublicData::PackageName);
    if (!package) {
        base::Log::Error("包获取失败");
        co_return;
    }
    auto handle = package->LoadAssetAsync("HotUpdateLuncher");
    // A named awaiter: GCC 12 destroys a lambda temporary in a co_await expression twice.
    auto loaded = tasks::WaitUntil([handle] { return handle->IsDone(); });
    co_await loaded;
    if (handle->Succeeded()) {
        engine::GameObject* entry = co_await handle->InstantiateAsync();
        // When entry is null, InstantiateAsync has already logged why.
        if (entry) {
            engine::Engine::Get().DontDestroyOnLoad(*entry);
            base::Log::Info("加载热更新预制体完成");
        }
    }
    package->UnloadUnusedAssets();
}

} // namespace zorvik
