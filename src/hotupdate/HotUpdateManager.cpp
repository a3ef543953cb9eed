#include "hotupdate/HotUpdateManager.h"

namespace zorvik {

tasks::Task<> HotUpdateManager::OnCreate(std::any) {
    HotUpdateAssemblies.clear();
    co_return;
}

tasks::Task<> HotUpdateManager::OnUpdate() {
    co_return;
}

tasks::Task<> HotUpdateManager::OnDestroy() {
    co_return;
}

} // namespace zorvik
