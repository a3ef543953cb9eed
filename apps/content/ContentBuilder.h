#pragma once

#include "BundleFileWriter.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zorvik::content {

struct BuildOptions {
    std::filesystem::path Source;
    std::filesystem::path Out;
    std::string Platform = "PC";
    // Default: the source's VERSION.txt.
    std::optional<std::string> ResourceVersion;
    // Default: the source's packageVersion, else derived from the bundles' hashes.
    std::optional<std::string> PackageVersion;
    // Signs the code modules.
    std::filesystem::path SecretKey;
    // How many of the latest earlier versions in OUT get patches to the new one (0: none).
    int PatchVersions = 3;
    // Signs the release statement; the keys statement must name it.
    std::filesystem::path ReleaseKey;
    // The keys statement to publish beside the release (made by sign-keys). Empty: RootKey issues one
    // naming ReleaseKey, as development builds do.
    std::filesystem::path KeysStatement;
    std::filesystem::path RootKey;
    // The root public key (PEM) a given keys statement must be signed by. Empty: the root compiled into the
    // tool.
    std::filesystem::path RootPublicKey;
    // Default: one more than the highest release number in OUT, else 1.
    std::optional<std::int64_t> ReleaseNumber;
    // How long the release statement (and a keys statement issued here) stays valid, in seconds.
    std::int64_t ValidSeconds = DefaultValidSeconds;
    // Hears of the source's bytes as they are read (for a progress line); may be empty.
    BuildProgress Progress;

    static constexpr std::int64_t DefaultValidSeconds = 30 * 24 * 3600;
    // The longest a statement made on the command line may stay valid (400 days): expiry is what bounds a
    // freeze, in which a server keeps serving an old release, and a keys statement is signed about yearly.
    static constexpr std::int64_t MaxValidSeconds = 400 * 24 * 3600;
};

// What a build made, for the summary line.
struct BuildSummary {
    std::string PackageVersion;
    std::string ResourceVersion;
    std::size_t Bundles = 0;
    std::size_t Assets = 0;
    std::size_t Patches = 0;
    std::int64_t ReleaseNumber = 0;
    // OUT already held this package version with the same content: nothing was written.
    bool Unchanged = false;
};

// Writes a file whole: through a temporary file renamed into place.
[[nodiscard]] base::Status WriteTextFile(const std::filesystem::path& path, std::string_view text);

// Builds the content source into OUT's server and built-in layouts.
[[nodiscard]] base::Result<BuildSummary> BuildContent(const BuildOptions& options);

} // namespace zorvik::content
