#pragma once

#include "runtime/assets/trust/Ed25519PublicKey.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::assets::trust {

// The keys statement, signed by the root key: which release keys may sign releases, until when, and its
// number, which grows with every new statement so that an older one can never come back. Its signed text:
//   {"type": "keys", "version": 2, "expires": <UTC seconds>, "keys": [{"keyid": "<hex>", "publicKey":
//   "<hex>"}]}
struct KeysStatement {
    std::int64_t Version = 0;
    std::int64_t Expires = 0;
    std::vector<Ed25519PublicKey> Keys;

    // Reads the signed text; every key must be an Ed25519 key whose id matches it.
    [[nodiscard]] static base::Result<KeysStatement> Parse(std::string_view signedText);
    [[nodiscard]] std::string ToSignedText() const;
    // The listed key of that id, or null.
    [[nodiscard]] const Ed25519PublicKey* Find(std::string_view keyId) const;
};

} // namespace zorvik::assets::trust
