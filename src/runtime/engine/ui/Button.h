#pragma once

#include "runtime/engine/Component.h"

#include <functional>
#include <string>
#include <vector>

namespace zorvik::engine {

// A UI button: click handlers run in the order added, on the main thread, when the button is clicked. Whether
// it is shown is its object's active flag, and where, its object's local position; its label is the first
// Text among its object's descendants.
//
// The role ("confirm" or "cancel", template field "role") tells a front end which key presses the button.
class Button : public ComponentOf<Button> {
public:
    Button() = default;
    // A cloned button starts without the handlers added at run time, as a fresh one from a template does.
    Button(const Button& other) : ComponentOf<Button>(other), _role(other._role) {}

    void AddClickHandler(std::function<void()> handler) { _handlers.push_back(std::move(handler)); }
    void Click();

    [[nodiscard]] const std::string& Role() const { return _role; }
    void SetRole(std::string role) { _role = std::move(role); }

    void Deserialize(const Fields& fields) override;

private:
    std::string _role;
    std::vector<std::function<void()>> _handlers;
};

} // namespace zorvik::engine
