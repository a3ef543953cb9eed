#include "runtime/assets/PackageManifest.h"

#include "runtime/assets/AssetNames.h"

#include <array>
#include <fmt/format.h>
#include <simdjson.h>

namespace assets {

namespace {

constexpr std::array StorageNames{std::string_view("plain"), std::string_view("offset"),
                                  std::string_view("stream"), std::string_view("memory")};
constexpr std::array KindNames{std::string_view("scene"), std::string_view("template"),
                               std::string_view("raw")};

template <typename Enum, std::size_t N>
bool FromName(const std::array<std::string_view, N>& names, std::string_view name, Enum& value) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) {
            value = static_cast<Enum>(i);
            return true;
        }
    return false;
}

bool IsSha256(std::string_view hex) {
    if (hex.size() != 64)
        return false;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

using Failure = base::Result<PackageManifest>;

// Reads one string member; fills `error` with where the fault is.
bool GetString(simdjson::dom::object object, std::string_view key, std::string_view where, std::string& out,
               std::string& error) {
    std::string_view value;
    if (object[key].get_string().get(value) != simdjson::SUCCESS) {
        error = fmt::format("manifest: {}.{} is missing or not a string", where, key);
        return false;
    }
    out.assign(value);
    return true;
}

bool ReadBundle(simdjson::dom::object entry, std::string_view where, BundleInfo& bundle, std::string& error) {
    std::string storage;
    if (!GetString(entry, "name", where, bundle.Name, error) ||
        !GetString(entry, "file", where, bundle.FileName, error) ||
        !GetString(entry, "sha256", where, bundle.Sha256, error) ||
        !GetString(entry, "storage", where, storage, error))
        return false;
    if (entry["size"].get_uint64().get(bundle.Size) != simdjson::SUCCESS) {
        error = fmt::format("manifest: {}.size is missing or not a whole number", where);
        return false;
    }
    base::Status name = CheckFileName("bundle name", bundle.Name);
    if (name.Ok())
        name = CheckFileName("bundle file name", bundle.FileName);
    if (!name.Ok()) {
        error = fmt::format("manifest: {}: {}", where, name.Error());
        return false;
    }
    if (!IsSha256(bundle.Sha256)) {
        error = fmt::format("manifest: {}.sha256 is not 64 lower-case hex digits", where);
        return false;
    }
    if (!FromName(StorageNames, storage, bundle.Storage)) {
        error =
            fmt::format("manifest: {}.storage \"{}\" is not plain, offset, stream or memory", where, storage);
        return false;
    }
    return true;
}

bool ReadAsset(simdjson::dom::object entry, std::string_view where, const PackageManifest& manifest,
               AssetInfo& asset, std::string& error) {
    std::string kind;
    std::string bundle;
    if (!GetString(entry, "location", where, asset.Location, error) ||
        !GetString(entry, "kind", where, kind, error) || !GetString(entry, "bundle", where, bundle, error))
        return false;
    if (auto status = CheckRelativePath("asset location", asset.Location); !status.Ok()) {
        error = fmt::format("manifest: {}: {}", where, status.Error());
        return false;
    }
    if (!FromName(KindNames, kind, asset.Kind)) {
        error = fmt::format("manifest: {}.kind \"{}\" is not scene, template or raw", where, kind);
        return false;
    }
    const BundleInfo* owner = manifest.FindBundle(bundle);
    if (!owner) {
        error = fmt::format("manifest: {}.bundle \"{}\" is not a bundle of the manifest", where, bundle);
        return false;
    }
    asset.Bundle = static_cast<std::uint32_t>(owner - manifest.Bundles.data());
    return true;
}

Failure ParseDocument(simdjson::dom::element document) {
    simdjson::dom::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS)
        return Failure::Fail("manifest: not a JSON object");
    std::int64_t format = 0;
    if (root["format"].get_int64().get(format) != simdjson::SUCCESS)
        return Failure::Fail("manifest: format is missing or not a number");
    if (format != PackageManifest::FormatVersion)
        return Failure::Fail(fmt::format("manifest: format {} is not supported (this build reads {})", format,
                                         PackageManifest::FormatVersion));
    PackageManifest manifest;
    std::string error;
    if (!GetString(root, "package", "manifest", manifest.PackageName, error) ||
        !GetString(root, "packageVersion", "manifest", manifest.PackageVersion, error))
        return Failure::Fail(error);
    if (auto status = CheckFileName("package version", manifest.PackageVersion); !status.Ok())
        return Failure::Fail(fmt::format("manifest: {}", status.Error()));
    simdjson::dom::array bundles;
    simdjson::dom::array assets;
    if (root["bundles"].get_array().get(bundles) != simdjson::SUCCESS)
        return Failure::Fail("manifest: bundles is missing or not an array");
    if (root["assets"].get_array().get(assets) != simdjson::SUCCESS)
        return Failure::Fail("manifest: assets is missing or not an array");

    manifest.Bundles.resize(bundles.size());
    std::size_t index = 0;
    for (simdjson::dom::element element : bundles) {
        simdjson::dom::object entry;
        std::string where = fmt::format("bundles[{}]", index);
        if (element.get_object().get(entry) != simdjson::SUCCESS)
            return Failure::Fail(fmt::format("manifest: {} is not an object", where));
        if (!ReadBundle(entry, where, manifest.Bundles[index++], error))
            return Failure::Fail(error);
    }
    // Assets name their bundle; index the bundles first.
    if (auto status = manifest.Index(); !status.Ok())
        return Failure::Fail(status.Error());

    manifest.Assets.resize(assets.size());
    index = 0;
    for (simdjson::dom::element element : assets) {
        simdjson::dom::object entry;
        std::string where = fmt::format("assets[{}]", index);
        if (element.get_object().get(entry) != simdjson::SUCCESS)
            return Failure::Fail(fmt::format("manifest: {} is not an object", where));
        if (!ReadAsset(entry, where, manifest, manifest.Assets[index++], error))
            return Failure::Fail(error);
    }
    if (auto status = manifest.Index(); !status.Ok())
        return Failure::Fail(status.Error());
    return manifest;
}

Failure ParsePadded(const simdjson::padded_string& json) {
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element document;
    if (auto code = parser.parse(json).get(document); code != simdjson::SUCCESS)
        return Failure::Fail(fmt::format("manifest: not valid JSON ({})", simdjson::error_message(code)));
    return ParseDocument(document);
}

void AppendJsonString(fmt::memory_buffer& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"':
            fmt::format_to(std::back_inserter(out), "\\\"");
            break;
        case '\\':
            fmt::format_to(std::back_inserter(out), "\\\\");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
            else
                out.push_back(c);
        }
    }
    out.push_back('"');
}

} // namespace

std::string_view StorageName(BundleStorage storage) {
    return StorageNames.at(static_cast<std::size_t>(storage));
}
std::string_view KindName(AssetKind kind) {
    return KindNames.at(static_cast<std::size_t>(kind));
}

const BundleInfo* PackageManifest::FindBundle(std::string_view name) const {
    auto found = _bundleIndex.find(name);
    return found == _bundleIndex.end() ? nullptr : &Bundles[found->second];
}

const AssetInfo* PackageManifest::FindAsset(std::string_view location) const {
    auto found = _assetIndex.find(location);
    return found == _assetIndex.end() ? nullptr : &Assets[found->second];
}

base::Status PackageManifest::Index() {
    _bundleIndex.clear();
    _assetIndex.clear();
    _bundleIndex.reserve(Bundles.size());
    _assetIndex.reserve(Assets.size());
    for (std::uint32_t i = 0; i < Bundles.size(); ++i)
        if (!_bundleIndex.emplace(Bundles[i].Name, i).second)
            return base::Status::Fail(
                fmt::format("manifest: bundle \"{}\" is listed twice", Bundles[i].Name));
    for (std::uint32_t i = 0; i < Assets.size(); ++i) {
        if (Assets[i].Bundle >= Bundles.size())
            return base::Status::Fail(
                fmt::format("manifest: asset \"{}\" has no bundle", Assets[i].Location));
        if (!_assetIndex.emplace(Assets[i].Location, i).second)
            return base::Status::Fail(
                fmt::format("manifest: asset \"{}\" is listed twice", Assets[i].Location));
    }
    return {};
}

base::Result<PackageManifest> PackageManifest::Parse(std::string_view json) {
    return ParsePadded(simdjson::padded_string(json));
}

base::Result<PackageManifest> PackageManifest::Load(const std::filesystem::path& path) {
    simdjson::padded_string json;
    if (simdjson::padded_string::load(path.string()).get(json) != simdjson::SUCCESS)
        return Failure::Fail(fmt::format("cannot read the manifest {}", path.string()));
    return ParsePadded(json);
}

std::string PackageManifest::ToJson() const {
    fmt::memory_buffer out;
    auto put = [&out](std::string_view text) { out.append(text.data(), text.data() + text.size()); };
    fmt::format_to(std::back_inserter(out), "{{\n\"format\": {},\n\"package\": ", FormatVersion);
    AppendJsonString(out, PackageName);
    put(",\n\"packageVersion\": ");
    AppendJsonString(out, PackageVersion);
    put(",\n\"bundles\": [");
    for (std::size_t i = 0; i < Bundles.size(); ++i) {
        const BundleInfo& bundle = Bundles[i];
        put(i == 0 ? "\n{\"name\": " : ",\n{\"name\": ");
        AppendJsonString(out, bundle.Name);
        put(", \"file\": ");
        AppendJsonString(out, bundle.FileName);
        fmt::format_to(std::back_inserter(out), ", \"size\": {}, \"sha256\": \"{}\", \"storage\": \"{}\"}}",
                       bundle.Size, bundle.Sha256, StorageName(bundle.Storage));
    }
    put("\n],\n\"assets\": [");
    for (std::size_t i = 0; i < Assets.size(); ++i) {
        const AssetInfo& asset = Assets[i];
        put(i == 0 ? "\n{\"location\": " : ",\n{\"location\": ");
        AppendJsonString(out, asset.Location);
        fmt::format_to(std::back_inserter(out), ", \"kind\": \"{}\", \"bundle\": ", KindName(asset.Kind));
        AppendJsonString(out, Bundles.at(asset.Bundle).Name);
        put("}");
    }
    put("\n]\n}\n");
    return fmt::to_string(out);
}

} // namespace assets
