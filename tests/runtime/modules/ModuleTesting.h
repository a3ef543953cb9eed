#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::module_testing {

using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] Bytes ReadFile(const std::filesystem::path& path);
// A fresh Ed25519 private key, PEM.
[[nodiscard]] std::string GenerateKeyPem();
// The public half of a PEM private key, PEM.
[[nodiscard]] std::string PublicKeyPem(const std::string& privateKeyPem);
[[nodiscard]] Bytes Sign(const Bytes& bytes, const std::string& privateKeyPem);
// The private half of the key compiled into the app, when the build made it (a development key).
[[nodiscard]] std::optional<std::string> BuiltInSigningKey();

} // namespace zorvik::module_testing
