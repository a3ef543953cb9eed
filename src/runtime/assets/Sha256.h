#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace assets {

// SHA-256 as 64 lower-case hex digits.
[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// The hash of a whole file, read in large blocks.
[[nodiscard]] base::Result<std::string> Sha256HexOfFile(const std::filesystem::path& path);

} // namespace assets
