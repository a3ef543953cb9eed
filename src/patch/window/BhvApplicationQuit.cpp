/*
 * Keeps its object across scene loads so that it still exists at quit to destroy the asset system.
 */
#include "patch/window/BhvApplicationQuit.h"

#include "runtime/assets/AssetSystem.h"
#include "runtime/engine/Engine.h"

namespace zorvik {

void BhvApplicationQuit::Awake() {
    engine::Engine::Get().DontDestroyOnLoad(Owner());
}

void BhvApplicationQuit::OnApplicationQuit() {
    assets::AssetSystem::Destroy();
}

} // namespace zorvik
