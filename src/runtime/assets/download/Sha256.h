#pragma once

#include "runtime/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace zorvik::assets::download {

// An incremental SHA-256 (OpenSSL EVP).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Reset();
    void Update(std::span<const std::byte> data);
    // Lower-case hex of the digest of everything since the last Reset; the state is spent afterwards.
    [[nodiscard]] std::string FinishHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> _context;
};

// SHA-256 of `bytes` as 64 lower-case hex digits.
[[nodiscard]] std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// The hash of a whole file, read in large blocks.
[[nodiscard]] base::Result<std::string> Sha256HexOfFile(const std::filesystem::path& path);
// True when `text` is 64 hex digits.
[[nodiscard]] bool IsSha256Hex(std::string_view text);
// Compares two hex digests ignoring case.
[[nodiscard]] bool SameDigest(std::string_view left, std::string_view right);

} // namespace zorvik::assets::download
