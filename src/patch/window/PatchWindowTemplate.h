#pragma once

#include <string_view>

namespace zorvik {

// The built-in "PatchWindow" template (PatchWindow.json, compiled into the program).
extern const std::string_view PatchWindowTemplateJson;

} // namespace zorvik
