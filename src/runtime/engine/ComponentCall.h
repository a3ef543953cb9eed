#pragma once

#include "runtime/engine/Component.h"

#include <string>
#include <string_view>
#include <utility>

namespace zorvik::engine {

// Logs at error level, with the object's and the component's names, that `hook` of `component` threw the
// exception being handled, and disables the component. Call from a catch block.
void ReportComponentFailure(Component& component, std::string_view hook);

// Runs one life-cycle call of `component` for the frame loop: an exception out of it is reported and
// disables the component instead of ending the frame. Returns false when the call threw.
template <typename Call> bool CallComponent(Component& component, std::string_view hook, Call&& call) {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        ReportComponentFailure(component, hook);
        return false;
    }
}

// What the exception being handled says about itself ("unknown exception" for one that is no
// std::exception). Call from a catch block.
[[nodiscard]] std::string CurrentExceptionText();

} // namespace zorvik::engine
