#pragma once

#include "runtime/assets/trust/Ed25519PublicKey.h"
#include "runtime/assets/trust/KeysStatement.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorvik::assets::trust {

// The highest keys statement version and release number a cache has accepted for a package; a statement
// below either is a rollback.
struct TrustFloor {
    std::int64_t KeysVersion = 0;
    std::int64_t ReleaseNumber = 0;
    friend bool operator==(const TrustFloor&, const TrustFloor&) = default;
};

// What a downloaded release is held to beyond its signatures: no rollback below the floor, no statement
// past its expiry at `Now` (UTC seconds). Built-in statements ship inside the app and are held to neither.
struct Freshness {
    TrustFloor Floor;
    std::int64_t Now = 0;
};

// A release whose keys statement the root signed and whose release statement a key of it signed.
struct TrustedRelease {
    KeysStatement Keys;
    ReleaseStatement Release;

    // The floor once this release is accepted on top of `floor`.
    [[nodiscard]] TrustFloor Raise(TrustFloor floor) const;
};

// The files of a release, by name, for the reasons in errors.
inline constexpr std::string_view KeysStatementFileName = "keys.json";
[[nodiscard]] std::string ReleaseStatementFileName(std::string_view package, std::string_view packageVersion);

// Checks the chain root -> keys statement -> release statement of one package version. Every refusal says
// why: the file, then a bad or missing signature, an unknown key, another package or version, a rollback,
// an expiry, an oversize statement.
[[nodiscard]] base::Result<TrustedRelease>
CheckStatements(const Ed25519PublicKey& root, std::string_view keysText, std::string_view releaseText,
                std::string_view package, std::string_view packageVersion,
                const std::optional<Freshness>& freshness);

// Checks a manifest's bytes against the SHA-256 and size its release statement gives.
[[nodiscard]] base::Status CheckManifest(const ReleaseStatement& release,
                                         std::span<const std::uint8_t> manifest);

} // namespace zorvik::assets::trust
