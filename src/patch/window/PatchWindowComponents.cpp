#include "patch/window/PatchWindowComponents.h"

#include "patch/window/BhvApplicationQuit.h"
#include "patch/window/BhvBackgroundScroller.h"
#include "patch/window/PatchWindow.h"
#include "patch/window/PatchWindowTemplate.h"
#include "runtime/engine/ComponentRegistry.h"
#include "runtime/engine/Resources.h"

void RegisterPatchWindowComponents() {
    auto& registry = engine::ComponentRegistry::Instance();
    registry.Register<PatchWindow>("PatchWindow");
    registry.Register<BhvApplicationQuit>("BhvApplicationQuit");
    registry.Register<BhvBackgroundScroller>("BhvBackgroundScroller");
    engine::Resources::Instance().Register("PatchWindow", PatchWindowTemplateJson);
}
