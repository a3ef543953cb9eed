#pragma once

#include "runtime/assets/trust/ReleaseTrust.h"
#include "runtime/base/Result.h"

#include <filesystem>
#include <string_view>

namespace zorvik::assets {

// The file that keeps what a package has accepted (trust::TrustFloor) from one run to the next:
//   <state root>/<package>/ReleaseTrust.json
//   {"keysVersion": 2, "releases": {"<release key id>": 7}}
// It lives under the state root (AssetSystem::StateRoot), not the cache: caches may be wiped at any time, and
// a wiped floor would let a rollback through. Written whole (a temporary file beside it, flushed, renamed).
class ReleaseTrustFile {
public:
    ReleaseTrustFile(const std::filesystem::path& stateRoot, std::string_view packageName);

    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }
    // The floor kept there; a missing or damaged file fails with a reason that names it.
    [[nodiscard]] base::Result<trust::TrustFloor> Read() const;
    [[nodiscard]] base::Status Save(const trust::TrustFloor& floor) const;

private:
    std::filesystem::path _path;
};

} // namespace zorvik::assets
