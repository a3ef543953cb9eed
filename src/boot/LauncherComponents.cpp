#include "boot/LauncherComponents.h"

#include "boot/Boot.h"
#include "runtime/engine/ComponentRegistry.h"

void RegisterLauncherComponents() {
    auto& registry = engine::ComponentRegistry::Instance();
    registry.Register<Boot>("Boot");
}
