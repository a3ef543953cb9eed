#include "boot/Boot.h"

#include "boot/PatchManager.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/kit/EventBus.h"
#include "runtime/kit/SingletonManager.h"

#include <fmt/format.h>

namespace zorvik {

void Boot::Deserialize(const engine::Fields& fields) {
    PlayMode = static_cast<assets::EPlayMode>(fields.Number("PlayMode", 0));
}

void Boot::Awake() {
    // The launcher always patches from the content server, whatever the scene says.
    PlayMode = assets::EPlayMode::HostPlayMode;
    base::Log::Info(fmt::format("资源系统运行模式：{}", assets::PlayModeName(PlayMode)));
    engine::Application& app = engine::Engine::Get().App();
    app.targetFrameRate = 60;
    app.runInBackground = true;
}

// The order matters: PatchManager::Run subscribes to events, so the event bus comes first, and the
// singleton must be created before Instance() is used.
void Boot::Start() {
    kit::EventBus::Initialize();
    kit::SingletonManager::Initialize();
    assets::AssetSystem::Initialize();
    assets::AssetSystem::SetOperationSystemMaxTimeSlice(30);
    kit::SingletonManager::CreateSingleton<PatchManager>(0);
    PatchManager::Instance()->Run(PlayMode);
}

} // namespace zorvik
