#pragma once

#include <span>
#include <string_view>

namespace zorvik::modules {

// What an ahead-of-time module built into the app offers to code modules: its name, its version and the
// symbols it exports, sorted bytewise.
struct ModuleInterface {
    std::string_view name;
    std::string_view version;
    std::span<const std::string_view> symbols;
};

// The interfaces of this app's own built-in modules, read from the very libraries it was linked from.
// Defined in a source the build generates.
[[nodiscard]] std::span<const ModuleInterface> BuiltInModuleInterfaces();

} // namespace zorvik::modules
