/*
 * Turns an exception from a component's hook into one error line and a disabled component. The
 * text comes from rethrowing the exception being handled; with none, the bare throw would end the
 * process.
 */
#include "runtime/engine/ComponentCall.h"

#include "runtime/base/Log.h"
#include "runtime/base/TypeName.h"
#include "runtime/engine/GameObject.h"

#include <exception>
#include <fmt/format.h>
#include <typeinfo>

namespace zorvik::engine {

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

void ReportComponentFailure(Component& component, std::string_view hook) {
    // Comes first, so the component stays disabled even if building the message throws.
    component.Disable();
    base::Log::Error(fmt::format("{} of component {} on object \"{}\" threw: {}; the component is disabled",
                                 hook, base::TypeName(typeid(component)), component.Owner().Name(),
                                 CurrentExceptionText()));
}

} // namespace zorvik::engine
