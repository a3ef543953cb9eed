#pragma once

#include <string>
#include <typeindex>
#include <typeinfo>

namespace zorvik::base {

// The readable name of a type ("PatchEventDefine::InitializeFailed"), for log lines and errors.
[[nodiscard]] std::string TypeName(const std::type_info& type);
[[nodiscard]] std::string TypeName(std::type_index type);

} // namespace zorvik::base
