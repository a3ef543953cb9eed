#include "runtime/modules/ReleasedModule.h"

#include "runtime/assets/download/Sha256.h"

#include <fmt/format.h>

namespace zorvik::modules {

base::Result<std::string> CheckReleasedModule(const assets::trust::ReleaseStatement* release,
                                              std::string_view location,
                                              std::span<const std::uint8_t> bytes) {
    using Checked = base::Result<std::string>;
    if (!release)
        return Checked::Fail("no signed release vouches for the package");
    auto named = release->Modules.find(location);
    if (named == release->Modules.end())
        return Checked::Fail(fmt::format("the signed release names no module at {}", location));
    std::string hash = assets::download::Sha256Hex(bytes);
    // The comparison is textual, so the release must spell hashes exactly as Sha256Hex does.
    if (hash != named->second)
        return Checked::Fail(
            fmt::format("the bytes are not the module the signed release names at {}", location));
    return hash;
}

} // namespace zorvik::modules
