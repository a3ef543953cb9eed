#pragma once

namespace zorvik {

// Registers the UI effects by name: the component "UIGradient", the track kinds "CanvasGroupTrack" and
// "ImageColorTrack", and the built-in timeline "MessageBoxFadeIn". Called once at start.
void RegisterUiEffects();

} // namespace zorvik
