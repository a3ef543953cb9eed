#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace content {

// Writes a new Ed25519 key pair into `folder`: "signing.key" (PEM, created with mode 0600, never
// overwritten) and "signing.pub" (PEM).
[[nodiscard]] base::Status GenerateKeyPair(const std::filesystem::path& folder);

// The detached Ed25519 signature (64 bytes) of `message` with the secret key in `secretKeyFile`.
[[nodiscard]] base::Result<std::vector<std::uint8_t>> Sign(const std::filesystem::path& secretKeyFile,
                                                           std::span<const std::uint8_t> message);

// Whether `signature` is the signature of `message` under the PEM public key `publicKeyPem`.
[[nodiscard]] base::Result<bool> Verify(const std::string& publicKeyPem,
                                        std::span<const std::uint8_t> message,
                                        std::span<const std::uint8_t> signature);

} // namespace content
