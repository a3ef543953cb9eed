#pragma once

#include "runtime/engine/Component.h"
#include "runtime/engine/ui/Color.h"

namespace zorvik::engine {

// Base of UI elements that draw something: they have a colour.
class Graphic : public Component {
public:
    [[nodiscard]] Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }

protected:
    Color _color = Color::White();
};

} // namespace zorvik::engine
