/*
 * Reads and writes the signed envelope that carries a statement, and offers the JSON helpers the
 * statement readers and writers share. Parse checks only the envelope's form; SignedBy must still
 * be called with a key the caller has chosen before the signed text is used. That text is a string
 * inside the envelope, so the search for repeated members does not look into it, and each
 * statement's own Parse searches it again.
 */
#include "runtime/assets/trust/SignedStatement.h"

#include "runtime/assets/download/Sha256.h"

#include <fmt/format.h>
#include <set>
#include <simdjson.h>

namespace zorvik::assets::trust {

namespace {

// Walks arrays and objects depth first; other values hold no members and give nothing. Names are
// compared per object, so {"a": {"a": 1}} passes while {"a": 1, "a": 2} yields "a".
std::optional<std::string> DuplicateIn(simdjson::dom::element element) {
    if (simdjson::dom::array array; element.get(array) == simdjson::SUCCESS) {
        for (simdjson::dom::element item : array)
            if (auto found = DuplicateIn(item))
                return found;
    } else if (simdjson::dom::object object; element.get(object) == simdjson::SUCCESS) {
        std::set<std::string_view> names;
        for (auto [name, value] : object) {
            if (!names.insert(name).second)
                return std::string(name);
            if (auto found = DuplicateIn(value))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

// Text that is not JSON also gives nothing, so callers must parse it themselves to tell the two
// apart. The name is returned as a copy because the parser's memory ends here.
std::optional<std::string> DuplicateMember(std::string_view json) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(simdjson::padded_string(json)).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return DuplicateIn(root);
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            json += {'\\', c};
        else if (byte < 0x20)
            json += fmt::format("\\u{:04x}", byte);
        else
            json += c;
    }
    return json + "\"";
}

base::Result<SignedStatement> SignedStatement::Parse(std::string_view text) {
    using Parsed = base::Result<SignedStatement>;
    if (text.size() > StatementSizeLimit)
        return Parsed::Fail(fmt::format("it is larger than {} bytes", StatementSizeLimit));
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(simdjson::padded_string(text)).get(root) != simdjson::SUCCESS)
        return Parsed::Fail("it is not JSON");
    if (auto twice = DuplicateIn(root))
        return Parsed::Fail(fmt::format("it has the member \"{}\" twice", *twice));
    std::int64_t format = 0;
    std::string_view signedText;
    std::string_view keyId;
    std::string_view signature;
    if (root["format"].get(format) || root["signed"].get(signedText) || root["keyid"].get(keyId) ||
        root["signature"].get(signature))
        return Parsed::Fail("it lacks its format, signed text, key id or signature");
    if (format != FormatVersion)
        return Parsed::Fail(fmt::format("its format {} is not {}", format, FormatVersion));
    if (!download::IsSha256Hex(keyId))
        return Parsed::Fail("its key id is not 64 hex digits");
    // Two digits make one byte, so the 64 bytes of a signature take 128 digits.
    auto bytes = FromHex(signature);
    if (!bytes || bytes->size() != Ed25519SignatureSize)
        return Parsed::Fail("its signature is not 128 hex digits");
    return SignedStatement{std::string(signedText), std::string(keyId), std::move(*bytes)};
}

bool SignedStatement::SignedBy(const Ed25519PublicKey& key) const {
    return KeyId == key.KeyId() &&
           key.Verify({reinterpret_cast<const std::uint8_t*>(Signed.data()), Signed.size()}, Signature);
}

std::string SignedStatement::ToJson() const {
    // Signed is escaped so that parsing the envelope yields the very bytes the signature covers.
    return fmt::format("{{\"format\": {}, \"signed\": {}, \"keyid\": {}, \"signature\": \"{}\"}}\n",
                       FormatVersion, JsonString(Signed), JsonString(KeyId), ToHex(Signature));
}

} // namespace zorvik::assets::trust
