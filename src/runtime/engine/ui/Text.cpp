#include "runtime/engine/ui/Text.h"

#include "runtime/engine/ui/UiFields.h"

namespace engine {

void Text::Deserialize(const Fields& fields) {
    _text = fields.Text("text");
    _color = ReadColor(fields, "color", _color);
}

} // namespace engine
