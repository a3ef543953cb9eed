#pragma once

#include "runtime/assets/trust/Ed25519PublicKey.h"
#include "runtime/assets/trust/KeysStatement.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::assets::trust {

// What a launcher has accepted for a package: the highest keys statement version, and for each release key
// the highest release number it signed. A keys statement below the version is a rollback, and so is a
// release below the highest number any key of its keys statement signed. A release number belongs to the
// key that signed it: once a keys statement drops a key (a leak), the numbers that key signed no longer hold
// the other keys' releases down, so an attacker's huge number dies with the key.
struct TrustFloor {
    std::int64_t KeysVersion = 0;
    // Release key id -> the highest release number accepted that the key signed.
    std::map<std::string, std::int64_t, std::less<>> Releases;

    // The lowest release number a release under `keys` may carry.
    [[nodiscard]] std::int64_t ReleaseFloor(const KeysStatement& keys) const;
    // The highest release number accepted under any key; 0 for none.
    [[nodiscard]] std::int64_t HighestRelease() const;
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
    // The id of the release key that signed the release statement.
    std::string ReleaseKeyId;

    // The floor once this release is accepted on top of `floor`: a higher keys statement takes over and
    // keeps only the numbers of the keys it lists; one below the floor's changes nothing.
    [[nodiscard]] TrustFloor Raise(TrustFloor floor) const;
};

// The files of a release, by name, for the reasons in errors.
inline constexpr std::string_view KeysStatementFileName = "keys.json";
[[nodiscard]] std::string ReleaseStatementFileName(std::string_view package, std::string_view packageVersion);

// Checks the chain root -> keys statement -> release statement of one package version. Every refusal says
// why: the file, then a bad or missing signature, an unknown key, another package, version or resource
// version, a rollback, an expiry, an oversize statement. An empty `resourceVersion` takes any.
[[nodiscard]] base::Result<TrustedRelease>
CheckStatements(const Ed25519PublicKey& root, std::string_view keysText, std::string_view releaseText,
                std::string_view package, std::string_view packageVersion, std::string_view resourceVersion,
                const std::optional<Freshness>& freshness);

// Checks a manifest's bytes against the SHA-256 and size its release statement gives.
[[nodiscard]] base::Status CheckManifest(const ReleaseStatement& release,
                                         std::span<const std::uint8_t> manifest);

} // namespace zorvik::assets::trust
