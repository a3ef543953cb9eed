#pragma once

#include "BundleFileWriter.h"
#include "runtime/assets/trust/Ed25519PublicKey.h"
#include "runtime/base/Result.h"

#include <filesystem>
#include <string>

namespace zorvik::content {

// The keys a build is checked against.
struct VerifyKeys {
    // PEM public key of module signatures.
    std::string modulePem;
    // The root of signed releases.
    assets::trust::Ed25519PublicKey root;
};

// Checks a build's output: in every package folder of the server and built-in layouts, the version file, the
// manifest against its hash file, the signed release (keys statement signed by the root, release statement
// signed by a key it names, neither expired, the manifest's SHA-256 and size), every bundle file present
// against the manifest's size and SHA-256 (every bundle must be on the server), every module signature inside
// the bundles, and every module a module list names: present, signed, and the one the release names there.
// Stops at the first fault and names it; `checked` counts the files checked.
// `progress` hears of each bundle file checked.
[[nodiscard]] base::Status VerifyContent(const std::filesystem::path& out, const VerifyKeys& keys,
                                         std::size_t& checked, const BuildProgress& progress = {});

} // namespace zorvik::content
