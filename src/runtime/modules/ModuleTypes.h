#pragma once

#include "runtime/engine/ComponentRegistry.h"

#include <string>
#include <vector>

namespace zorvik::modules {

// The component types a code module brought in, by the names they were registered under.
struct TypeList {
    std::vector<std::string> names;
};

// Handed to a module's entry point, which adds each of its component types with it: every type is registered
// by name with the engine's component registry at once and listed for the loader.
class ModuleTypes {
public:
    template <typename T> void Add(const std::string& typeName) {
        Add(typeName, [] { return std::make_unique<T>(); });
    }
    void Add(const std::string& typeName, engine::ComponentRegistry::Factory factory) {
        engine::ComponentRegistry::Instance().Register(typeName, std::move(factory));
        _list.names.push_back(typeName);
    }
    [[nodiscard]] const TypeList& List() const { return _list; }

private:
    TypeList _list;
};

// The one symbol a code module exports with C linkage; the loader calls it once, when the module's types are
// first listed.
inline constexpr const char* ModuleEntryPointName = "ZorvikModuleRegisterTypes";
using ModuleEntryPoint = void (*)(ModuleTypes* types);

} // namespace zorvik::modules

// Defines a module's entry point:  ZORVIK_MODULE_TYPES(types) { types->Add<MyComponent>("MyComponent"); }
// The argument is the name of a parameter, which parentheses would break.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZORVIK_MODULE_TYPES(types)                                                                           \
    extern "C" __attribute__((visibility("default"))) void ZorvikModuleRegisterTypes(                        \
        ::zorvik::modules::ModuleTypes* types)
// NOLINTEND(bugprone-macro-parentheses)
