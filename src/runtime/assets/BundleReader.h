#pragma once

#include "runtime/assets/BundleBytes.h"
#include "runtime/assets/DecryptionServices.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zorvik::assets {

// The plain bytes of a bundle file, undoing its storage way through `decryption` (null allowed for plain
// bundles). The file must have the manifest's size. Whatever the service throws is caught and reported.
[[nodiscard]] base::Result<BundleBytes>
ReadBundleBytes(const BundleInfo& bundle, const std::filesystem::path& path, IDecryptionServices* decryption);

} // namespace zorvik::assets
