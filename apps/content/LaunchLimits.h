#pragma once

#include "runtime/assets/PackageManifest.h"
#include "runtime/base/Result.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvik::content {

// The texts of one package's release as a launcher fetches them.
struct ReleaseTexts {
    const assets::PackageManifest* manifest = nullptr;
    std::string_view manifestJson;
    std::string_view keysStatement;
    std::string_view releaseStatement;
    // Each module list ("AOTDLLList", "HotUpdateDLLList") by location, with its text.
    std::vector<std::pair<std::string, std::string>> moduleLists;
};

// What no launcher could read for its size: checked by build before anything is published and by verify on
// what OUT holds, against the limits the launcher applies (assets/ContentLimits.h, and the statements'
// beside their format). The error names the file, its size, the limit and how to raise it.
[[nodiscard]] base::Status CheckLaunchLimits(const ReleaseTexts& release);

// The channel's small files, which the launcher reads whole before anything else ("VERSION.txt" also as its
// network check): `name` and its text.
[[nodiscard]] base::Status CheckSmallFileLimit(std::string_view name, std::string_view text);

} // namespace zorvik::content
