/*
 * Puts what the patch window is built from under string names: component types in the component
 * registry, the template's JSON in Resources. It belongs before the first use of that template,
 * which needs these types.
 */
#include "patch/window/PatchWindowComponents.h"

#include "patch/window/BhvApplicationQuit.h"
#include "patch/window/BhvBackgroundScroller.h"
#include "patch/window/DownloadRateText.h"
#include "patch/window/PatchWindow.h"
#include "patch/window/PatchWindowTemplate.h"
#include "runtime/engine/ComponentRegistry.h"
#include "runtime/engine/Resources.h"
#include "runtime/timeline/TimelinePlayer.h"
#include "uieffects/UiEffects.h"

namespace zorvik {

void RegisterPatchWindowComponents() {
    auto& registry = engine::ComponentRegistry::Instance();
    registry.Register<PatchWindow>("PatchWindow");
    registry.Register<BhvApplicationQuit>("BhvApplicationQuit");
    registry.Register<BhvBackgroundScroller>("BhvBackgroundScroller");
    registry.Register<DownloadRateText>("DownloadRateText");
    // Same name as the component above, but in a separate registry, so the two do not clash.
    engine::Resources::Instance().Register("PatchWindow", PatchWindowTemplateJson);
    // The template's message box fades in through a timeline player.
    registry.Register<timeline::TimelinePlayer>("TimelinePlayer");
    RegisterUiEffects();
}

} // namespace zorvik
