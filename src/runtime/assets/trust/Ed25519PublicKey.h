#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace zorvik::assets::trust {

// An Ed25519 public key that checks detached signatures. Its key id is the SHA-256 of the 32 raw key bytes,
// in hex: the name statements give a key by, and the fingerprint a person compares.
class Ed25519PublicKey {
public:
    // From PEM ("-----BEGIN PUBLIC KEY-----"); refuses anything that is not an Ed25519 public key.
    [[nodiscard]] static base::Result<Ed25519PublicKey> FromPem(std::string_view pem);
    // From the 32 raw key bytes in hex, as a keys statement lists them.
    [[nodiscard]] static base::Result<Ed25519PublicKey> FromHex(std::string_view hex);

    [[nodiscard]] bool Verify(std::span<const std::uint8_t> message,
                              std::span<const std::uint8_t> signature) const;
    [[nodiscard]] const std::string& KeyId() const { return _keyId; }
    // The 32 raw key bytes in hex.
    [[nodiscard]] const std::string& Hex() const { return _hex; }

private:
    explicit Ed25519PublicKey(std::shared_ptr<EVP_PKEY> key);
    std::shared_ptr<EVP_PKEY> _key;
    std::string _hex;
    std::string _keyId;
};

// The length of an Ed25519 signature.
inline constexpr std::size_t Ed25519SignatureSize = 64;

// Lower-case hex of bytes, and back (nothing for text that is not an even number of hex digits).
[[nodiscard]] std::string ToHex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);

} // namespace zorvik::assets::trust
