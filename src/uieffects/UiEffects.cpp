/*
 * Enters the gradient component, the two track types and the built-in fade timeline in the
 * engine's registries.
 */
#include "uieffects/UiEffects.h"

#include "runtime/engine/ComponentRegistry.h"
#include "runtime/timeline/TimelineLibrary.h"
#include "runtime/timeline/TrackRegistry.h"
#include "uieffects/BuiltinTimelines.h"
#include "uieffects/CanvasGroupTrack.h"
#include "uieffects/ImageColorTrack.h"
#include "uieffects/UIGradient.h"

namespace zorvik {

void RegisterUiEffects() {
    // The registered names are plain strings, independent of the class names: renaming a class
    // leaves them as they are, and changing one changes the name its type is registered under.
    engine::ComponentRegistry::Instance().Register<ExtraFoundation::Components::UIGradient>("UIGradient");
    auto& tracks = timeline::TrackRegistry::Instance();
    tracks.Register<CanvasGroupTrack>("CanvasGroupTrack");
    tracks.Register<ImageColorTrack>("ImageColorTrack");
    timeline::TimelineLibrary::Instance().Register("MessageBoxFadeIn", MessageBoxFadeInJson);
}

} // namespace zorvik
