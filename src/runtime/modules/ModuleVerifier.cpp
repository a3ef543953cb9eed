#include "runtime/modules/ModuleVerifier.h"

#include "runtime/modules/ModulePublicKey.h"

#include <stdexcept>

namespace zorvik::modules {

base::Result<ModuleVerifier> ModuleVerifier::FromPem(std::string_view pem) {
    auto key = assets::trust::Ed25519PublicKey::FromPem(pem);
    if (!key)
        return base::Result<ModuleVerifier>::Fail(key.Error());
    return ModuleVerifier(std::move(key.Value()));
}

const ModuleVerifier& ModuleVerifier::BuiltIn() {
    // Parsed on the first call and then shared. If the lambda throws, the static stays
    // uninitialized and the next call tries again.
    static const ModuleVerifier verifier = [] {
        auto parsed = FromPem(ModulePublicKeyPem());
        if (!parsed)
            throw std::logic_error("the built-in module key is broken: " + parsed.Error());
        return parsed.Value();
    }();
    return verifier;
}

base::Status ModuleVerifier::Verify(std::span<const std::uint8_t> bytes,
                                    std::span<const std::uint8_t> signature) const {
    // The length is checked first, so a wrong size gets its own message.
    if (signature.size() != assets::trust::Ed25519SignatureSize)
        return base::Status::Fail("a signature is 64 bytes");
    if (!_key.Verify(bytes, signature))
        return base::Status::Fail("the signature does not match");
    return {};
}

} // namespace zorvik::modules
