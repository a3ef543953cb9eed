#pragma once

#include "runtime/engine/Fields.h"
#include "runtime/engine/ui/Color.h"

#include <string>

namespace zorvik::engine {

// A colour field written as [r, g, b, a] (or [r, g, b], opaque); `fallback` when absent or malformed.
[[nodiscard]] Color ReadColor(const Fields& fields, const std::string& name, Color fallback);

} // namespace zorvik::engine
