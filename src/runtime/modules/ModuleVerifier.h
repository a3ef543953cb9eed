#pragma once

#include "runtime/assets/trust/Ed25519PublicKey.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::modules {

// Checks a code module's detached Ed25519 signature: 64 bytes over exactly the module's bytes, made by the
// content build with the private half of the key. Only bytes that pass are ever handed to the loader.
class ModuleVerifier {
public:
    // A verifier for a PEM public key ("-----BEGIN PUBLIC KEY-----"); refuses any key that is not Ed25519.
    [[nodiscard]] static base::Result<ModuleVerifier> FromPem(std::string_view pem);
    // The verifier of the public key compiled into the app. A built-in key that does not parse is a broken
    // build: it throws.
    [[nodiscard]] static const ModuleVerifier& BuiltIn();

    [[nodiscard]] base::Status Verify(std::span<const std::uint8_t> bytes,
                                      std::span<const std::uint8_t> signature) const;

private:
    explicit ModuleVerifier(assets::trust::Ed25519PublicKey key) : _key(std::move(key)) {}
    assets::trust::Ed25519PublicKey _key;
};

} // namespace zorvik::modules

namespace zorvik::modules {

// Where the patch content keeps a module's signature: a raw file beside the module's, its location with
// ".sig" appended ("HotUpdate/Game.so" -> "HotUpdate/Game.so.sig").
[[nodiscard]] inline std::string SignatureLocation(std::string_view moduleLocation) {
    return std::string(moduleLocation) + ".sig";
}

} // namespace zorvik::modules
