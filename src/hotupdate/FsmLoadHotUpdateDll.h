#pragma once

#include "hotupdate/HotUpdatePackage.h"
#include "patch/states/PatchStateNode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvik {

// Loads the metadata of the ahead-of-time modules and then the game's code modules, both named by module
// lists in the package, and hands over to FsmClearCache. Failures only reach the log.
class FsmLoadHotUpdateDll : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;

    tasks::Task<> LoadMetadataForAOTAssemblies();
    tasks::Task<> LoadHotUpdateAssemblies();

private:
    using Bytes = std::vector<std::uint8_t>;

    // The names of a module list, or nothing (with an error line) when the list is missing or malformed.
    static tasks::Task<std::optional<std::vector<std::string>>> LoadModuleList(HotUpdatePackage& package,
                                                                               const std::string& location);
    static tasks::Task<std::shared_ptr<HotUpdatePackage::RawFileHandle>>
    LoadRawFile(HotUpdatePackage& package, const std::string& location);
    // The SHA-256 of `bytes` when they carry a valid signature (the raw file beside the module) and are the
    // module the package's signed release names at `name`; else nothing, and the name is logged.
    static tasks::Task<std::optional<std::string>> IsAuthentic(HotUpdatePackage& package,
                                                               const std::string& name, const Bytes& bytes);
};

} // namespace zorvik
