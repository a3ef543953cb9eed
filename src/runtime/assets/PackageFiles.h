#pragma once

#include <string>
#include <string_view>

namespace zorvik::assets {

// Names of a package's own files, the same in the remote root, the built-in folder and the cache.

// Holds the current package version (the whole text).
[[nodiscard]] inline std::string PackageVersionFileName(std::string_view package) {
    return std::string(package) + ".version";
}
// The manifest of one package version.
[[nodiscard]] inline std::string ManifestFileName(std::string_view package, std::string_view version) {
    return std::string(package) + "_" + std::string(version) + ".json";
}
// The SHA-256 (hex) of that manifest, so that a downloaded manifest can be checked before it is used.
[[nodiscard]] inline std::string ManifestHashFileName(std::string_view package, std::string_view version) {
    return std::string(package) + "_" + std::string(version) + ".sha256";
}

} // namespace zorvik::assets
