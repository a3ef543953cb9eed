#pragma once

#include "runtime/engine/Component.h"

#include <functional>
#include <vector>

namespace engine {

// A UI button: click handlers run in the order added, on the main thread, when the button is clicked.
class Button : public ComponentOf<Button> {
public:
    Button() = default;
    // A cloned button starts without the handlers added at run time, as a fresh one from a template does.
    Button(const Button& other) : ComponentOf<Button>(other) {}

    void AddClickHandler(std::function<void()> handler) { _handlers.push_back(std::move(handler)); }
    void Click();

private:
    std::vector<std::function<void()>> _handlers;
};

} // namespace engine
