#include "runtime/engine/ui/Button.h"

namespace zorvik::engine {

void Button::Click() {
    // A handler may add handlers; they run from the next click on.
    auto handlers = _handlers;
    for (auto& handler : handlers)
        handler();
}

void Button::Deserialize(const Fields& fields) {
    _role = fields.Text("role");
}

} // namespace zorvik::engine
