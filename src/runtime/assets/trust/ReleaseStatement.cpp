/*
 * Reads the signed text of a release statement into a struct and writes the struct back as text.
 * Parse first settles that the text is JSON without repeated members, then reads the members,
 * checks their ranges and copies them out. Like the keys statement's reader it looks at content
 * only: signature, expiry and the match with the wanted package are left to CheckStatements.
 * Hashes leave Parse in lower case, while ToSignedText writes them as they stand in the struct.
 */
#include "runtime/assets/trust/ReleaseStatement.h"

#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/trust/SignedStatement.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <simdjson.h>

namespace zorvik::assets::trust {

namespace {

std::string Lowercase(std::string_view hex) {
    std::string lower(hex);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

} // namespace

base::Result<ReleaseStatement> ReleaseStatement::Parse(std::string_view signedText) {
    using Parsed = base::Result<ReleaseStatement>;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(simdjson::padded_string(signedText)).get(root) != simdjson::SUCCESS)
        return Parsed::Fail("its signed text is not JSON");
    if (auto twice = DuplicateMember(signedText))
        return Parsed::Fail(fmt::format("it has the member \"{}\" twice", *twice));
    std::string_view type, package, resourceVersion, packageVersion, sha256;
    ReleaseStatement statement;
    simdjson::dom::object modules;
    // ManifestSize is unsigned, so a negative size fails its get and is refused here with the
    // absent and wrongly typed members.
    if (root["type"].get(type) || type != "release" || root["package"].get(package) ||
        root["resourceVersion"].get(resourceVersion) || root["packageVersion"].get(packageVersion) ||
        root["releaseNumber"].get(statement.ReleaseNumber) || root["expires"].get(statement.Expires) ||
        root["manifest"]["size"].get(statement.ManifestSize) || root["manifest"]["sha256"].get(sha256) ||
        root["modules"].get(modules))
        return Parsed::Fail("it is not a release statement (type, package, resourceVersion, packageVersion, "
                            "releaseNumber, expires, manifest, modules)");
    if (statement.ReleaseNumber < 1 || statement.ReleaseNumber > StatementNumberLimit)
        return Parsed::Fail(fmt::format("its release number {} is not between 1 and {}",
                                        statement.ReleaseNumber, StatementNumberLimit));
    if (!download::IsSha256Hex(sha256))
        return Parsed::Fail("its manifest SHA-256 is not 64 hex digits");
    // The views point into memory the local parser owns, so the text is copied into the statement
    // before Parse returns.
    statement.Package = package;
    statement.ResourceVersion = resourceVersion;
    statement.PackageVersion = packageVersion;
    // Hashes are compared as text from here on (the module loader's among them): normalised once, here.
    statement.ManifestSha256 = Lowercase(sha256);
    for (auto [location, value] : modules) {
        std::string_view hash;
        if (value.get(hash) || !download::IsSha256Hex(hash))
            return Parsed::Fail(fmt::format("module {}: its SHA-256 is not 64 hex digits", location));
        // Locations are distinct by now, since a repeated member was refused above; otherwise
        // emplace would silently keep the first hash.
        statement.Modules.emplace(std::string(location), Lowercase(hash));
    }
    return statement;
}

std::string ReleaseStatement::ToSignedText() const {
    std::string modules;
    // Modules is an ordered map, so equal statements give the same text, byte for byte, whatever
    // order the modules were added in.
    for (const auto& [location, hash] : Modules)
        modules += fmt::format("{}{}: \"{}\"", modules.empty() ? "" : ", ", JsonString(location), hash);
    return fmt::format(
        "{{\"type\": \"release\", \"package\": {}, \"resourceVersion\": {}, \"packageVersion\": "
        "{}, \"releaseNumber\": {}, \"expires\": {}, \"manifest\": {{\"size\": {}, \"sha256\": "
        "\"{}\"}}, \"modules\": {{{}}}}}",
        JsonString(Package), JsonString(ResourceVersion), JsonString(PackageVersion), ReleaseNumber, Expires,
        ManifestSize, ManifestSha256, modules);
}

} // namespace zorvik::assets::trust
