#pragma once

#include "runtime/base/Result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace content {

struct BuildOptions {
    std::filesystem::path Source;
    std::filesystem::path Out;
    std::string Platform = "PC";
    // Default: the source's VERSION.txt.
    std::optional<std::string> ResourceVersion;
    // Default: the source's packageVersion, else derived from the bundles' hashes.
    std::optional<std::string> PackageVersion;
    std::filesystem::path SecretKey;
    // How many of the latest earlier versions in OUT get patches to the new one (0: none).
    int PatchVersions = 3;
};

// What a build made, for the summary line.
struct BuildSummary {
    std::string PackageVersion;
    std::string ResourceVersion;
    std::size_t Bundles = 0;
    std::size_t Assets = 0;
    std::size_t Patches = 0;
};

// Builds the content source into OUT's server and built-in layouts.
[[nodiscard]] base::Result<BuildSummary> BuildContent(const BuildOptions& options);

} // namespace content
