#include "boot/LauncherComponents.h"

#include "boot/Boot.h"
#include "patch/window/PatchWindowComponents.h"
#include "runtime/engine/ComponentRegistry.h"
#include "runtime/engine/ui/UiComponents.h"

namespace zorvik {

void RegisterLauncherComponents() {
    auto& registry = engine::ComponentRegistry::Instance();
    registry.Register<Boot>("Boot");
    engine::RegisterUiComponents();
    RegisterPatchWindowComponents();
}

} // namespace zorvik
