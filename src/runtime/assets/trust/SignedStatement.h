#pragma once

#include "runtime/assets/trust/Ed25519PublicKey.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::assets::trust {

// The envelope of a keys or release statement (format version 1):
//   {"format": 1, "signed": "<the statement, JSON as a string>", "keyid": "<hex>", "signature": "<hex>"}
// The signature is Ed25519 over exactly the bytes of the "signed" string, so no canonical form of JSON is
// needed: the bytes that were signed are the bytes that are read.
struct SignedStatement {
    static constexpr int FormatVersion = 1;

    std::string Signed;
    std::string KeyId;
    std::vector<std::uint8_t> Signature;

    // Reads an envelope; refuses text past StatementSizeLimit before parsing it.
    [[nodiscard]] static base::Result<SignedStatement> Parse(std::string_view text);
    // Whether `key` made the signature (and is the key the envelope names).
    [[nodiscard]] bool SignedBy(const Ed25519PublicKey& key) const;
    [[nodiscard]] std::string ToJson() const;
};

// The most bytes a statement file may have: a few keys, or one release with its modules, fit many times
// over; a server that sends more is refused before the rest is read.
inline constexpr std::size_t StatementSizeLimit = 64 * 1024;

// The highest keys statement version or release number a statement may carry: the largest integer every
// JSON reader holds exactly. A leaked release key can push a number up to it but never past it, and the
// content tool's "one more than the highest" never overflows.
inline constexpr std::int64_t StatementNumberLimit = (std::int64_t{1} << 53) - 1;

// The first member name that an object in `json` (at any depth) has twice, or nothing. JSON readers differ in
// which of two equal members they take, so a signed text with one is refused rather than read either way.
[[nodiscard]] std::optional<std::string> DuplicateMember(std::string_view json);

// Text as a JSON string literal, quotes included.
[[nodiscard]] std::string JsonString(std::string_view text);

} // namespace zorvik::assets::trust
