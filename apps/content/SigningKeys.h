#pragma once

#include "runtime/assets/trust/Ed25519PublicKey.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zorvik::content {

// What a key pair is for; it names the pair's files: "<name>.key" and "<name>.pub".
enum class KeyRole {
    // Signs code modules; its public half is compiled into the launcher ("signing").
    Module,
    // Signs keys statements; its public half is compiled into the launcher, its secret half stays offline
    // ("root").
    Root,
    // Signs release statements; a keys statement names it ("release").
    Release,
};
[[nodiscard]] std::string_view KeyFileStem(KeyRole role);

// Writes a new Ed25519 key pair into `folder`: "<stem>.key" (PEM, created with mode 0600) and "<stem>.pub"
// (PEM). A folder that already holds any key file is refused whole, so a new key never lands beside an old
// one.
[[nodiscard]] base::Status GenerateKeyPair(const std::filesystem::path& folder, KeyRole role);

// The public half of the secret key in `secretKeyFile`.
[[nodiscard]] base::Result<assets::trust::Ed25519PublicKey>
PublicKeyOf(const std::filesystem::path& secretKeyFile);
// A public key from a PEM file.
[[nodiscard]] base::Result<assets::trust::Ed25519PublicKey> ReadPublicKey(const std::filesystem::path& file);

// The signed statement (envelope JSON) of `signedText` under the secret key in `secretKeyFile`.
[[nodiscard]] base::Result<std::string> SignStatement(const std::filesystem::path& secretKeyFile,
                                                      const std::string& signedText);

// The detached Ed25519 signature (64 bytes) of `message` with the secret key in `secretKeyFile`.
[[nodiscard]] base::Result<std::vector<std::uint8_t>> Sign(const std::filesystem::path& secretKeyFile,
                                                           std::span<const std::uint8_t> message);

// Whether `signature` is the signature of `message` under the PEM public key `publicKeyPem`.
[[nodiscard]] base::Result<bool> Verify(const std::string& publicKeyPem,
                                        std::span<const std::uint8_t> message,
                                        std::span<const std::uint8_t> signature);

} // namespace zorvik::content
