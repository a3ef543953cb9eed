/*
 * Keeps its object alive across scene loads, so that the quit callback can still reach the asset
 * system.
 */
#include "patch/window/BhvApplicationQuit.h"

#include "runtime/assets/AssetSystem.h"
#include "runtime/engine/Engine.h"

void BhvApplicationQuit::Awake() {
    engine::Engine::Get().DontDestroyOnLoad(Owner());
}

void BhvApplicationQuit::OnApplicationQuit() {
    assets::AssetSystem::Destroy();
}
