#include "runtime/engine/ui/UiComponents.h"

#include "runtime/engine/ComponentRegistry.h"
#include "runtime/engine/ui/Button.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/RectTransform.h"
#include "runtime/engine/ui/Text.h"

namespace zorvik::engine {

void RegisterUiComponents() {
    auto& registry = ComponentRegistry::Instance();
    // Template and scene data refer to these strings, so renaming one means changing that data
    // too.
    registry.Register<Text>("Text");
    registry.Register<Image>("Image");
    registry.Register<Button>("Button");
    registry.Register<CanvasGroup>("CanvasGroup");
    registry.Register<RectTransform>("RectTransform");
}

} // namespace zorvik::engine
