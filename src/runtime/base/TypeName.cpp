#include "runtime/base/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string_view>

namespace zorvik::base {

std::string TypeName(const std::type_info& type) {
    return TypeName(std::type_index(type));
}

std::string TypeName(std::type_index type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !name)
        return type.name();
    // Every type of ours sits under the root namespace; the readable name leaves it out, as log lines and
    // errors name the system's classes by their own names.
    std::string readable = name.get();
    constexpr std::string_view root = "zorvik::";
    for (auto at = readable.find(root); at != std::string::npos; at = readable.find(root, at))
        readable.erase(at, root.size());
    return readable;
}

} // namespace zorvik::base
