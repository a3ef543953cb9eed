/*
 * Turns the signed text of a keys statement into a list of release keys and writes such a list
 * back as text. Parse stops at the first fault, so a caller gets either a fully checked statement
 * or a reason. It checks no signature and no expiry: the text must come from an envelope whose
 * signature already held. Find then looks up a release key by its id.
 */
#include "runtime/assets/trust/KeysStatement.h"

#include "runtime/assets/trust/SignedStatement.h"

#include <fmt/format.h>
#include <simdjson.h>

namespace zorvik::assets::trust {

base::Result<KeysStatement> KeysStatement::Parse(std::string_view signedText) {
    using Parsed = base::Result<KeysStatement>;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(simdjson::padded_string(signedText)).get(root) != simdjson::SUCCESS)
        return Parsed::Fail("its signed text is not JSON");
    if (auto twice = DuplicateMember(signedText))
        return Parsed::Fail(fmt::format("it has the member \"{}\" twice", *twice));
    std::string_view type;
    KeysStatement statement;
    simdjson::dom::array keys;
    // Each get returns an error code that is zero on success, so the chain stops at the first
    // member that is absent or of another type.
    if (root["type"].get(type) || type != "keys" || root["version"].get(statement.Version) ||
        root["expires"].get(statement.Expires) || root["keys"].get(keys))
        return Parsed::Fail("it is not a keys statement (type, version, expires, keys)");
    if (statement.Version < 1 || statement.Version > StatementNumberLimit)
        return Parsed::Fail(
            fmt::format("its version {} is not between 1 and {}", statement.Version, StatementNumberLimit));
    for (simdjson::dom::element entry : keys) {
        std::string_view keyId;
        std::string_view publicKey;
        if (entry["keyid"].get(keyId) || entry["publicKey"].get(publicKey))
            return Parsed::Fail("a key lacks its keyid or publicKey");
        auto key = Ed25519PublicKey::FromHex(publicKey);
        if (!key)
            return Parsed::Fail(fmt::format("key {}: {}", keyId, key.Error()));
        // The id is recomputed from the key bytes and compared as text, so an entry cannot list
        // one key under another's id.
        if (key->KeyId() != keyId)
            return Parsed::Fail(fmt::format("key {} is not the key its id names", keyId));
        statement.Keys.push_back(std::move(key.Value()));
    }
    return statement;
}

std::string KeysStatement::ToSignedText() const {
    std::string keys;
    for (const auto& key : Keys)
        keys += fmt::format("{}{{\"keyid\": \"{}\", \"publicKey\": \"{}\"}}", keys.empty() ? "" : ", ",
                            key.KeyId(), key.Hex());
    return fmt::format("{{\"type\": \"keys\", \"version\": {}, \"expires\": {}, \"keys\": [{}]}}", Version,
                       Expires, keys);
}

// The pointer leads into Keys, so it holds only while this statement lives and its list is
// unchanged.
const Ed25519PublicKey* KeysStatement::Find(std::string_view keyId) const {
    for (const auto& key : Keys)
        if (key.KeyId() == keyId)
            return &key;
    return nullptr;
}

} // namespace zorvik::assets::trust
