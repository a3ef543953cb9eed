/*
 * Decides whether a downloaded or built-in release may be used, by following signatures from the
 * root key through the keys statement to the release statement. CheckStatements runs that chain
 * and hands back both statements with the id of the signing key. CheckManifest then ties the
 * manifest's bytes to the release statement, which should be one that CheckStatements returned.
 * With a Freshness given, versions, release numbers and expiries are also held against the floor
 * and the clock. Nothing here stores the floor: Raise returns the new one, and the caller has to
 * keep it.
 */
#include "runtime/assets/trust/ReleaseTrust.h"

#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/trust/SignedStatement.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorvik::assets::trust {

namespace {

// Parse applies the same size limit before anything else, so the size alone tells here which kind
// of refusal it was.
base::Result<SignedStatement> ReadEnvelope(std::string_view file, std::string_view text) {
    auto envelope = SignedStatement::Parse(text);
    if (!envelope)
        return base::Result<SignedStatement>::Fail(fmt::format(
            "{}: {}: {}", file, text.size() > StatementSizeLimit ? "oversize statement" : "bad statement",
            envelope.Error()));
    return envelope;
}

// The order matters: the signed text is parsed only once the root's signature over it holds, and
// version and expiry are read from that verified text.
base::Result<KeysStatement> CheckKeys(const Ed25519PublicKey& root, std::string_view text,
                                      const std::optional<Freshness>& freshness) {
    using Checked = base::Result<KeysStatement>;
    auto envelope = ReadEnvelope(KeysStatementFileName, text);
    if (!envelope)
        return Checked::Fail(envelope.Error());
    // SignedBy also compares the ids, but would answer a plain false; checking first lets the
    // error tell an unknown key from a bad signature.
    if (envelope->KeyId != root.KeyId())
        return Checked::Fail(fmt::format("{}: unknown key: signed by {}, not by the root key {}",
                                         KeysStatementFileName, envelope->KeyId, root.KeyId()));
    if (!envelope->SignedBy(root))
        return Checked::Fail(fmt::format("{}: bad signature", KeysStatementFileName));
    auto keys = KeysStatement::Parse(envelope->Signed);
    if (!keys)
        return Checked::Fail(fmt::format("{}: bad statement: {}", KeysStatementFileName, keys.Error()));
    // Only a lower version is a rollback; the version accepted last time passes again.
    if (freshness && keys->Version < freshness->Floor.KeysVersion)
        return Checked::Fail(fmt::format("{}: rollback: version {} is older than version {} accepted before",
                                         KeysStatementFileName, keys->Version, freshness->Floor.KeysVersion));
    // The moment of expiry itself counts as expired: with Expires 1000, a Now of 999 passes and
    // 1000 does not.
    if (freshness && keys->Expires <= freshness->Now)
        return Checked::Fail(fmt::format("{}: expired: version {} expired at {} (UTC seconds), now is {}",
                                         KeysStatementFileName, keys->Version, keys->Expires,
                                         freshness->Now));
    return keys;
}

} // namespace

// Takes the maximum over the listed keys only. With Releases {A: 5, B: 9}, a statement listing A
// alone gives 5, one listing both gives 9, and one listing neither gives 0.
std::int64_t TrustFloor::ReleaseFloor(const KeysStatement& keys) const {
    std::int64_t lowest = 0;
    for (const auto& key : keys.Keys)
        if (auto found = Releases.find(key.KeyId()); found != Releases.end())
            lowest = std::max(lowest, found->second);
    return lowest;
}

std::int64_t TrustFloor::HighestRelease() const {
    std::int64_t highest = 0;
    for (const auto& [key, number] : Releases)
        highest = std::max(highest, number);
    return highest;
}

// Example: a floor at version 2 with {A: 5, B: 9} meets release 6, signed by C under keys version
// 3 that lists A and C. B is dropped, and the result is version 3 with {A: 5, C: 6}. With an equal
// keys version nothing is dropped and only the signer's number can rise.
TrustFloor TrustedRelease::Raise(TrustFloor floor) const {
    if (Keys.Version < floor.KeysVersion)
        return floor;
    if (Keys.Version > floor.KeysVersion) {
        floor.KeysVersion = Keys.Version;
        std::erase_if(floor.Releases, [&](const auto& entry) { return !Keys.Find(entry.first); });
    }
    // A key not seen before is inserted with 0, and max keeps an older release from lowering a
    // number already reached.
    std::int64_t& highest = floor.Releases[ReleaseKeyId];
    highest = std::max(highest, Release.ReleaseNumber);
    return floor;
}

std::string ReleaseStatementFileName(std::string_view package, std::string_view packageVersion) {
    return fmt::format("{}_{}.release.json", package, packageVersion);
}

base::Result<TrustedRelease> CheckStatements(const Ed25519PublicKey& root, std::string_view keysText,
                                             std::string_view releaseText, std::string_view package,
                                             std::string_view packageVersion,
                                             std::string_view resourceVersion,
                                             const std::optional<Freshness>& freshness) {
    using Checked = base::Result<TrustedRelease>;
    auto keys = CheckKeys(root, keysText, freshness);
    if (!keys)
        return Checked::Fail(keys.Error());
    std::string file = ReleaseStatementFileName(package, packageVersion);
    auto envelope = ReadEnvelope(file, releaseText);
    if (!envelope)
        return Checked::Fail(envelope.Error());
    // Points into the list inside keys, so keys must stay in place until the signature has been
    // checked; it is moved out only in the final return.
    const Ed25519PublicKey* key = keys->Find(envelope->KeyId);
    if (!key)
        return Checked::Fail(
            fmt::format("{}: unknown key: {} is not a release key of keys statement version {}", file,
                        envelope->KeyId, keys->Version));
    if (!envelope->SignedBy(*key))
        return Checked::Fail(fmt::format("{}: bad signature", file));
    auto release = ReleaseStatement::Parse(envelope->Signed);
    if (!release)
        return Checked::Fail(fmt::format("{}: bad statement: {}", file, release.Error()));
    // A valid signature shows only that a release key signed some release, so the package and
    // version must also match the ones asked for.
    if (release->Package != package || release->PackageVersion != packageVersion)
        return Checked::Fail(fmt::format("{}: another release: it is the statement of {} version {}", file,
                                         release->Package, release->PackageVersion));
    if (!resourceVersion.empty() && release->ResourceVersion != resourceVersion)
        return Checked::Fail(
            fmt::format("{}: another resource version: it is the release of resource version {}, not of {}",
                        file, release->ResourceVersion, resourceVersion));
    // Without a Freshness the bound is 0, which refuses nothing because Parse lets no release
    // number below 1 through.
    if (std::int64_t lowest = freshness ? freshness->Floor.ReleaseFloor(*keys) : 0;
        release->ReleaseNumber < lowest)
        return Checked::Fail(fmt::format("{}: rollback: release {} is older than release {} accepted before",
                                         file, release->ReleaseNumber, lowest));
    if (freshness && release->Expires <= freshness->Now)
        return Checked::Fail(fmt::format("{}: expired: release {} expired at {} (UTC seconds), now is {}",
                                         file, release->ReleaseNumber, release->Expires, freshness->Now));
    return TrustedRelease{std::move(keys.Value()), std::move(release.Value()), envelope->KeyId};
}

base::Status CheckManifest(const ReleaseStatement& release, std::span<const std::uint8_t> manifest) {
    // The size is compared first, so a manifest of the wrong length is refused without being
    // hashed.
    if (manifest.size() != release.ManifestSize)
        return base::Status::Fail(
            fmt::format("manifest mismatch: the manifest of version {} has {} bytes, its "
                        "release statement says {}",
                        release.PackageVersion, manifest.size(), release.ManifestSize));
    download::Sha256 hash;
    hash.Update(std::as_bytes(manifest));
    if (!download::SameDigest(hash.FinishHex(), release.ManifestSha256))
        return base::Status::Fail(
            fmt::format("manifest mismatch: the SHA-256 of the manifest of version {} is "
                        "not the one its release statement gives",
                        release.PackageVersion));
    return {};
}

} // namespace zorvik::assets::trust
