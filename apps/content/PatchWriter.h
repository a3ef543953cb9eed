#pragma once

#include "runtime/assets/BundleCompression.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvik::content {

// A bundle of the version being built, as stored.
struct NewBundle {
    std::string_view Name;
    std::string_view Sha256;
    // The bundle file as stored, and its size.
    std::filesystem::path File;
    std::uint64_t Size = 0;
    assets::BundleStorage Storage = assets::BundleStorage::Plain;
    // Zstd entries get patches over their plain bytes as well, encoded again with this level.
    assets::BundleCompression Compression;
};

struct PatchPlan {
    // OUT/server/CDN/<platform>/<package>/Default: every remote root below it is searched for earlier
    // versions.
    std::filesystem::path Channel;
    // Where the new version goes; the patches are written there.
    std::filesystem::path RemoteRoot;
    std::string Package;
    std::string Version;
    // How many of the latest earlier versions get patches.
    int Versions = 3;
};

// A patch written for the new version's manifest.
struct WrittenPatch {
    // Index of the bundle among the new version's.
    std::uint32_t Bundle = 0;
    std::string From;
    std::string FileName;
    std::uint64_t Size = 0;
    std::string Sha256;
    // Over the plain entries (PlainPatchHead), else over the stored files.
    bool Plain = false;
};

// The patch over the plain entries (assets::PlainPatchHead) from the bundle file `oldFile`, stored the
// `oldStorage` way, to `bundle`, encoded again with its compression level; nothing when the new bundle has no
// zstd entries or its changed bytes say the patch cannot be worth it (assets::PatchLimits).
[[nodiscard]] base::Result<std::optional<std::vector<std::uint8_t>>>
MakePlainPatch(const std::filesystem::path& oldFile, assets::BundleStorage oldStorage,
               const NewBundle& bundle);

// Writes a patch to each bundle of the new version from its file in each of the plan's latest earlier
// versions (by the time their manifests were written) where the file changed, the old file is there, and the
// patch is worth it (assets::PatchLimits). A patch file is named "<old sha256>_<new sha256>.patch"; one
// already there (from an earlier build) is kept. Returns the patches for the manifest, in bundle order.
[[nodiscard]] base::Result<std::vector<WrittenPatch>> WritePatches(const PatchPlan& plan,
                                                                   const std::vector<NewBundle>& bundles);

} // namespace zorvik::content
