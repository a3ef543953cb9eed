/*
 * Reads a content folder's content.json and VERSION.txt into a ContentSource, and builds bundle
 * bytes from it. Load parses the JSON, hands each bundle to ReadSourceBundle, which passes each
 * asset on to ReadSourceAsset, then runs CheckFiles over the whole and reads the resource version
 * last. BuildBundle works from a loaded source: it reads each asset's file, checks it by its kind,
 * has it signed where asked and adds it to a writer. The JSON helpers report through an error
 * string or a Status, to which Load adds the path of the JSON file.
 */
#include "runtime/assets/ContentSource.h"

#include "runtime/assets/AssetNames.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/engine/Template.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <set>
#include <simdjson.h>

namespace zorvik::assets {

namespace {

using SourceFailure = base::Result<ContentSource>;

std::string Where(const std::filesystem::path& folder) {
    return (folder / "content.json").string();
}

// Fills asset from one JSON object. On false, error says why and asset may be half filled; Load
// then gives up the whole source.
bool ReadSourceAsset(simdjson::dom::object entry, ContentSource::Asset& asset, std::string& error) {
    std::string_view location;
    std::string_view kind;
    std::string_view file;
    if (entry["location"].get_string().get(location) || entry["kind"].get_string().get(kind) ||
        entry["file"].get_string().get(file)) {
        error = "an asset needs the strings location, kind and file";
        return false;
    }
    asset.Location = location;
    asset.File = file;
    if (kind == "scene")
        asset.Kind = AssetKind::Scene;
    else if (kind == "template")
        asset.Kind = AssetKind::Template;
    else if (kind == "raw")
        asset.Kind = AssetKind::RawFile;
    else {
        error = fmt::format("asset \"{}\": kind \"{}\" is not scene, template or raw", location, kind);
        return false;
    }
    bool isSigned = false;
    // A failed get leaves the variable as it was, so a missing field keeps its default, while a
    // field of another type, null included, is an error. The optional bundle fields work the same
    // way.
    if (auto code = entry["signed"].get_bool().get(isSigned); code && code != simdjson::NO_SUCH_FIELD) {
        error = fmt::format("asset \"{}\": signed is not true or false", location);
        return false;
    }
    asset.Signed = isSigned;
    base::Status status = CheckRelativePath("asset location", asset.Location);
    // File is checked as well because it is later joined to the source folder, and joining an
    // absolute path would replace the folder.
    if (status.Ok())
        status = CheckRelativePath("asset file", asset.File);
    if (!status.Ok()) {
        error = status.Error();
        return false;
    }
    return true;
}

// bundle.Name must be set before the call, since the messages here use it.
bool ReadCompression(simdjson::dom::object entry, ContentSource::Bundle& bundle, std::string& error) {
    std::string_view method = "zstd";
    std::int64_t level = BundleCompression::DefaultLevel;
    if (auto code = entry["compression"].get_string().get(method); code && code != simdjson::NO_SUCH_FIELD) {
        error = fmt::format("bundle \"{}\": compression is not a string", bundle.Name);
        return false;
    }
    if (method != "zstd" && method != "none") {
        error = fmt::format("bundle \"{}\": compression \"{}\" is not zstd or none", bundle.Name, method);
        return false;
    }
    // A missing level passes the range test with the default of 12. The range holds for "none" as
    // well, so a level of 0 fails there too.
    if (auto code = entry["compressionLevel"].get_int64().get(level);
        (code && code != simdjson::NO_SUCH_FIELD) || level < 1 || level > 19) {
        error =
            fmt::format("bundle \"{}\": compressionLevel is not a whole number from 1 to 19", bundle.Name);
        return false;
    }
    bundle.Compression.Kind =
        method == "zstd" ? BundleCompression::Method::Zstd : BundleCompression::Method::None;
    bundle.Compression.Level = static_cast<int>(level);
    return true;
}

bool ReadSourceBundle(simdjson::dom::object entry, ContentSource::Bundle& bundle, std::string& error) {
    std::string_view name;
    std::string_view storage = "plain";
    simdjson::dom::array assets;
    if (entry["name"].get_string().get(name) || entry["assets"].get_array().get(assets)) {
        error = "a bundle needs a string name and an array assets";
        return false;
    }
    bundle.Name = name;
    if (auto status = CheckFileName("bundle name", name); !status.Ok()) {
        error = status.Error();
        return false;
    }
    if (auto code = entry["storage"].get_string().get(storage); code && code != simdjson::NO_SUCH_FIELD) {
        error = fmt::format("bundle \"{}\": storage is not a string", name);
        return false;
    }
    // The position in this list becomes the enum value, so the order must match BundleStorage:
    // "stream" is at index 2 and gives value 2.
    static constexpr std::string_view ways[] = {"plain", "offset", "stream", "memory"};
    bool known = false;
    for (std::size_t i = 0; i < std::size(ways); ++i)
        if (ways[i] == storage) {
            bundle.Storage = static_cast<BundleStorage>(i);
            known = true;
        }
    if (!known) {
        error = fmt::format("bundle \"{}\": storage \"{}\" is not plain, offset, stream or memory", name,
                            storage);
        return false;
    }
    if (!ReadCompression(entry, bundle, error))
        return false;
    bool builtin = true;
    if (auto code = entry["builtin"].get_bool().get(builtin); code && code != simdjson::NO_SUCH_FIELD) {
        error = fmt::format("bundle \"{}\": builtin is not true or false", name);
        return false;
    }
    bundle.Builtin = builtin;
    for (simdjson::dom::element element : assets) {
        simdjson::dom::object asset;
        if (element.get_object().get(asset)) {
            error = fmt::format("bundle \"{}\": an asset is not an object", name);
            return false;
        }
        // Added first and filled in place; the reference from back() is used only until the next
        // element is added, which may move the vector's contents.
        bundle.Assets.emplace_back();
        if (!ReadSourceAsset(asset, bundle.Assets.back(), error))
            return false;
    }
    return true;
}

// Checks what one entry alone cannot show. Both sets span all bundles, so a location may occur
// only once in the whole package, not just once in its bundle.
base::Status CheckFiles(const ContentSource& source) {
    std::set<std::string> locations;
    std::set<std::string> names;
    for (const auto& bundle : source.Bundles) {
        if (!names.insert(bundle.Name).second)
            return base::Status::Fail(fmt::format("bundle \"{}\" is listed twice", bundle.Name));
        for (const auto& asset : bundle.Assets) {
            // A signed asset also takes the name its signature gets in BuildBundle: with a signed
            // "code/a", an asset "code/a.sig" is refused whichever of them comes first. The error
            // names the asset found second.
            if (!locations.insert(asset.Location).second ||
                (asset.Signed && !locations.insert(asset.Location + ".sig").second))
                return base::Status::Fail(fmt::format("asset \"{}\" is listed twice", asset.Location));
            if (!std::filesystem::is_regular_file(source.Folder / asset.File))
                return base::Status::Fail(
                    fmt::format("asset \"{}\": no file {}", asset.Location, asset.File));
        }
    }
    return {};
}

} // namespace

base::Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return base::Result<std::vector<std::uint8_t>>::Fail(
            fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    // Straight into the result in pieces: not a character at a time through a stream iterator (a bundle's
    // asset can be many megabytes), nor through a buffer of chars copied over one at a time.
    constexpr std::size_t Piece = 64 * 1024;
    std::vector<std::uint8_t> bytes;
    std::error_code sizeError;
    // Only sizes the buffer: if the size cannot be had, the loop still reads the file, growing the
    // vector as it goes.
    if (std::uintmax_t size = std::filesystem::file_size(path, sizeError); !sizeError)
        bytes.reserve(size + Piece); // the last read finds the end without growing the vector
    // Each round adds a piece and cuts it back to what was read. A file of 100,000 bytes gives
    // 65,536, then 34,464, where the stream reports the end; one of exactly 65,536 needs a second
    // round that reads nothing.
    for (std::size_t have = 0;; have = bytes.size()) {
        bytes.resize(have + Piece);
        in.read(reinterpret_cast<char*>(bytes.data() + have), static_cast<std::streamsize>(Piece));
        bytes.resize(have + static_cast<std::size_t>(in.gcount()));
        if (!in)
            break;
    }
    // The end of the file sets the eof and fail bits, so only the bad bit tells a real read error.
    if (in.bad())
        return base::Result<std::vector<std::uint8_t>>::Fail(fmt::format("cannot read {}", path.string()));
    return bytes;
}

base::Result<ContentSource> ContentSource::Load(const std::filesystem::path& folder) {
    simdjson::padded_string json;
    if (simdjson::padded_string::load((folder / "content.json").string()).get(json))
        return SourceFailure::Fail(fmt::format("cannot read {}", Where(folder)));
    // Objects and string views read from the document point into the parser's memory, so it must
    // live until the last of them is used.
    simdjson::dom::parser parser;
    simdjson::dom::object root;
    if (auto code = parser.parse(json).get_object().get(root))
        return SourceFailure::Fail(
            fmt::format("{}: not a JSON object ({})", Where(folder), simdjson::error_message(code)));
    std::int64_t format = 0;
    if (root["format"].get_int64().get(format) || format != FormatVersion)
        return SourceFailure::Fail(fmt::format("{}: format must be {}", Where(folder), FormatVersion));
    ContentSource source;
    source.Folder = folder;
    std::string_view text;
    simdjson::dom::array bundles;
    if (root["package"].get_string().get(text) || root["bundles"].get_array().get(bundles))
        return SourceFailure::Fail(
            fmt::format("{}: needs a string package and an array bundles", Where(folder)));
    source.PackageName = text;
    if (auto status = CheckFileName("package name", source.PackageName); !status.Ok())
        return SourceFailure::Fail(fmt::format("{}: {}", Where(folder), status.Error()));
    // Both versions are optional: when the lookup fails, the field keeps its default.
    if (!root["packageVersion"].get_string().get(text))
        source.PackageVersion = std::string(text);
    if (!root["forceUpdateVersion"].get_string().get(text))
        source.ForceUpdateVersion = text;
    for (simdjson::dom::element element : bundles) {
        simdjson::dom::object entry;
        std::string error;
        source.Bundles.emplace_back();
        if (element.get_object().get(entry))
            return SourceFailure::Fail(fmt::format("{}: a bundle is not an object", Where(folder)));
        if (!ReadSourceBundle(entry, source.Bundles.back(), error))
            return SourceFailure::Fail(fmt::format("{}: {}", Where(folder), error));
    }
    // Needs the complete list of bundles and source.Folder, so it comes after the loop.
    if (auto status = CheckFiles(source); !status.Ok())
        return SourceFailure::Fail(fmt::format("{}: {}", Where(folder), status.Error()));
    auto version = ReadWholeFile(folder / "VERSION.txt");
    if (!version.Ok())
        return SourceFailure::Fail(version.Error());
    // Taken byte for byte with nothing trimmed, so a newline at the end of the file is part of the
    // name being checked.
    source.ResourceVersion.assign(version->begin(), version->end());
    if (auto status = CheckFileName("resource version", source.ResourceVersion); !status.Ok())
        return SourceFailure::Fail(fmt::format("{}/VERSION.txt: {}", folder.string(), status.Error()));
    return source;
}

// Parses templates and scenes only to find errors while the bundle is built, and drops the result;
// raw files are not looked into.
base::Status CheckAssetBytes(const ContentSource::Asset& asset, std::span<const std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (asset.Kind == AssetKind::Template) {
        if (auto parsed = engine::ParseTemplate(asset.Location, text); !parsed.Ok())
            return base::Status::Fail(fmt::format("{}: {}", asset.File, parsed.Error()));
    } else if (asset.Kind == AssetKind::Scene) {
        if (auto parsed = engine::ParseScene(asset.Location, text); !parsed.Ok())
            return base::Status::Fail(fmt::format("{}: {}", asset.File, parsed.Error()));
    }
    return {};
}

base::Result<std::vector<std::uint8_t>>
BuildBundle(const ContentSource& source, const ContentSource::Bundle& bundle, const ModuleSigner& signer) {
    using Bytes = base::Result<std::vector<std::uint8_t>>;
    BundleWriter writer(bundle.Compression);
    for (const auto& asset : bundle.Assets) {
        auto bytes = ReadWholeFile(source.Folder / asset.File);
        if (!bytes.Ok())
            return Bytes::Fail(bytes.Error());
        if (auto checked = CheckAssetBytes(asset, bytes.Value()); !checked.Ok())
            return Bytes::Fail(checked.Error());
        // Signing comes before the last Add because that one moves the bytes away. With an empty
        // signer a signed asset goes in without its .sig entry.
        if (asset.Signed && signer) {
            auto signature = signer(bytes.Value());
            if (!signature.Ok())
                return Bytes::Fail(fmt::format("{}: {}", asset.File, signature.Error()));
            writer.Add(asset.Location + ".sig", AssetKind::RawFile, std::move(signature.Value()));
        }
        writer.Add(asset.Location, asset.Kind, std::move(bytes.Value()));
    }
    return writer.Finish();
}

} // namespace zorvik::assets
