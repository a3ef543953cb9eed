/*
 * Parses the built-in root key on first use and hands out the same object from then on.
 */
#include "runtime/assets/trust/TrustedRootKey.h"

#include "generated/ContentKeys.h"

#include <stdexcept>

namespace zorvik::assets::trust {

const Ed25519PublicKey& TrustedRootKey() {
    // Initialisation is thread-safe; if it throws, the next call tries again.
    static const Ed25519PublicKey key = [] {
        auto parsed = Ed25519PublicKey::FromPem(zorvik::RootPublicKeyPem);
        if (!parsed)
            throw std::logic_error("the built-in root key is broken: " + parsed.Error());
        return parsed.Value();
    }();
    return key;
}

} // namespace zorvik::assets::trust
