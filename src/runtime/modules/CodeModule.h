#pragma once

#include "runtime/base/Result.h"
#include "runtime/modules/ModuleTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zorvik::modules {

// A code module (an ELF shared object) loaded into the process from bytes in memory. The bytes go to an
// anonymous, sealed memory file that the dynamic loader opens through /proc/self/fd, so they never get a name
// in the file system. A loaded module stays loaded until the process ends: objects and factories of its types
// may live anywhere, so it is never unloaded. Main thread only.
class CodeModule {
public:
    // Loads the module with every symbol bound now, so that a module built against an interface this app
    // lacks fails here with the loader's reason instead of later at a call.
    [[nodiscard]] static base::Result<std::shared_ptr<CodeModule>> Load(std::string name,
                                                                        std::span<const std::uint8_t> bytes);

    CodeModule(const CodeModule&) = delete;
    CodeModule& operator=(const CodeModule&) = delete;

    [[nodiscard]] const std::string& Name() const { return _name; }
    // Resolves every type of the module: the first call runs the module's entry point, which registers its
    // component types with the engine; later calls return the same list. What the entry point throws passes
    // through to the caller (and the next call runs it again).
    [[nodiscard]] base::Result<TypeList> GetTypes();
    // The address of an exported symbol, or null.
    [[nodiscard]] void* Symbol(const char* name) const;

private:
    CodeModule(std::string name, void* handle) : _name(std::move(name)), _handle(handle) {}

    std::string _name;
    void* _handle;
    std::optional<TypeList> _types;
};

} // namespace zorvik::modules
