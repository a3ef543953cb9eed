#pragma once

namespace zorvik::engine {

// Registers the UI element types by name ("Text", "Image", "Button", "CanvasGroup",
// "RectTransform") for templates and scenes.
void RegisterUiComponents();

} // namespace zorvik::engine
