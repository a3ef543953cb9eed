#pragma once

#include "runtime/base/Result.h"
#include "runtime/modules/ModuleTypes.h"
#include "runtime/modules/PrivateModuleFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::modules {

// A code module (an ELF shared object) loaded into the process from bytes in memory. The bytes go to a file
// that the dynamic loader maps through a descriptor, checked through that same descriptor against the hash
// the signed release names:
//   - a sealed anonymous memory file (the default): it never gets a name in a file system, and once sealed
//     nobody can change a byte of it;
//   - a read-only file in the app's private storage (the default on Android, whose linker namespaces refuse
//     a memory file's path; StoreInPrivateFiles selects it anywhere): see PrivateModuleFile.
// A loaded module stays loaded until the process ends: objects and factories of its types may live anywhere,
// so it is never unloaded, and the same bytes loaded again (by a second engine in the same process) give the
// module already loaded. Main thread only.
class CodeModule {
public:
    enum class Storage { SealedMemoryFile, PrivateFile };

    // Modules loaded from now on go through read-only files in `folder`, a folder of the app's private
    // storage.
    static void StoreInPrivateFiles(std::filesystem::path folder);
    // Modules loaded from now on go through sealed memory files.
    static void StoreInSealedMemoryFiles();
    [[nodiscard]] static Storage CurrentStorage();

    // Loads the module whose bytes the signed release names by `sha256`, with every symbol bound now, so that
    // a module built against an interface this app lacks fails here with the loader's reason instead of later
    // at a call.
    [[nodiscard]] static base::Result<std::shared_ptr<CodeModule>>
    Load(std::string name, std::span<const std::uint8_t> bytes, std::string_view sha256);
    // Loads the module from a private file already written, once its bytes pass the check through its
    // descriptor.
    [[nodiscard]] static base::Result<std::shared_ptr<CodeModule>>
    Load(std::string name, PrivateModuleFile file, std::string_view sha256);

    CodeModule(const CodeModule&) = delete;
    CodeModule& operator=(const CodeModule&) = delete;

    // The name the module was first loaded under.
    [[nodiscard]] const std::string& Name() const { return _name; }
    // Resolves every type of the module: the first call runs the module's entry point, which registers its
    // component types with the engine; later calls return the same list. What the entry point throws passes
    // through to the caller (and the next call runs it again).
    [[nodiscard]] base::Result<TypeList> GetTypes();
    // The address of an exported symbol, or null.
    [[nodiscard]] void* Symbol(const char* name) const;

private:
    CodeModule(std::string name, void* handle) : _name(std::move(name)), _handle(handle) {}

    static base::Result<std::shared_ptr<CodeModule>> LoadChecked(std::string name, ModuleFileDescriptor& file,
                                                                 std::string_view sha256);

    std::string _name;
    void* _handle;
    std::optional<TypeList> _types;
};

} // namespace zorvik::modules
