#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zorvik::assets::trust {

// The release statement of one package version, signed by a release key. It binds the manifest by its
// SHA-256 and size, and so every bundle the manifest lists; its release number only grows from one release
// of a package to the next. "modules" names each code module by location with the SHA-256 of its bytes, so
// the module loader can tell a module from the same bytes under another name. Its signed text:
//   {"type": "release", "package": "DefaultPackage", "resourceVersion": "1.0.3", "packageVersion": "v1",
//    "releaseNumber": 3, "expires": <UTC seconds>, "manifest": {"size": 1234, "sha256": "<hex>"},
//    "modules": {"Game.so": "<hex>"}}
struct ReleaseStatement {
    std::string Package;
    std::string ResourceVersion;
    std::string PackageVersion;
    std::int64_t ReleaseNumber = 0;
    std::int64_t Expires = 0;
    std::uint64_t ManifestSize = 0;
    std::string ManifestSha256;
    // Location -> SHA-256 of the module's bytes.
    std::map<std::string, std::string, std::less<>> Modules;

    [[nodiscard]] static base::Result<ReleaseStatement> Parse(std::string_view signedText);
    [[nodiscard]] std::string ToSignedText() const;
};

} // namespace zorvik::assets::trust
