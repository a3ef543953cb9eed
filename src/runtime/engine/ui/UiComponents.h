#pragma once

namespace engine {

// Registers the UI element types by name ("Text", "Image", "Button", "CanvasGroup") for templates and scenes.
void RegisterUiComponents();

} // namespace engine
