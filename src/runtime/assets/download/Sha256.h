#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace assets::download {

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

// True when `text` is 64 hex digits.
[[nodiscard]] bool IsSha256Hex(std::string_view text);
// Compares two hex digests ignoring case.
[[nodiscard]] bool SameDigest(std::string_view left, std::string_view right);

} // namespace assets::download
