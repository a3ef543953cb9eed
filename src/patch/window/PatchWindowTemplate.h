#pragma once

#include <string_view>

// The built-in "PatchWindow" template (PatchWindow.json, compiled into the program).
extern const std::string_view PatchWindowTemplateJson;
