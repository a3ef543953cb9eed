#include "runtime/assets/PackageManifest.h"

#include "runtime/assets/AssetNames.h"

#include <array>
#include <fmt/format.h>
#include <functional>
#include <optional>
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

constexpr std::array<std::uint8_t, 256> HexDigits = [] {
    std::array<std::uint8_t, 256> table{};
    for (char c : std::string_view("0123456789abcdef"))
        table[static_cast<unsigned char>(c)] = 1;
    return table;
}();

// Branch-free: it runs over 64 characters of every bundle of a manifest.
bool IsSha256(std::string_view hex) {
    if (hex.size() != 64)
        return false;
    unsigned valid = 1;
    for (char c : hex)
        valid &= HexDigits[static_cast<unsigned char>(c)];
    return valid != 0;
}

using Failure = base::Result<PackageManifest>;

// Slot tables: a power of two at least twice the entries, linear probing, the hash's upper half kept beside
// the index so most probes never touch a string.
std::uint64_t HashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

template <typename NameOf>
bool Insert(std::vector<std::uint64_t>& slots, std::string_view name, std::uint32_t index, NameOf nameOf) {
    std::uint64_t hash = HashOf(name);
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        std::uint64_t slot = slots[at];
        if (slot == 0) {
            slots[at] = (hash & 0xffffffff00000000ULL) | (std::uint64_t{index} + 1);
            return true;
        }
        if ((slot >> 32) == (hash >> 32) && nameOf(static_cast<std::uint32_t>(slot) - 1) == name)
            return false;
    }
}

template <typename NameOf>
std::optional<std::uint32_t> Lookup(const std::vector<std::uint64_t>& slots, std::string_view name,
                                    NameOf nameOf) {
    if (slots.empty())
        return std::nullopt;
    std::uint64_t hash = HashOf(name);
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        std::uint64_t slot = slots[at];
        if (slot == 0)
            return std::nullopt;
        if ((slot >> 32) == (hash >> 32) && nameOf(static_cast<std::uint32_t>(slot) - 1) == name)
            return static_cast<std::uint32_t>(slot) - 1;
    }
}

std::size_t SlotCount(std::size_t entries) {
    std::size_t count = 16;
    while (count < entries * 2)
        count *= 2;
    return count;
}

bool ReadBundle(simdjson::dom::object entry, std::size_t index, std::vector<BundleInfo>& bundles,
                std::string& error) {
    BundleInfo bundle;
    auto where = [index] { return fmt::format("bundles[{}]", index); };
    std::string_view name, file, sha256, storage;
    bool hasSize = false;
    // One pass over the members, dispatched on the first letter: this runs once per bundle.
    for (auto [key, value] : entry) {
        std::string_view* text = nullptr;
        if (key == "name")
            text = &name;
        else if (key == "file")
            text = &file;
        else if (key == "sha256")
            text = &sha256;
        else if (key == "storage")
            text = &storage;
        else if (key == "size")
            hasSize = value.get_uint64().get(bundle.Size) == simdjson::SUCCESS;
        if (text && value.get_string().get(*text)) {
            error = fmt::format("manifest: {}.{} is not a string", where(), key);
            return false;
        }
    }
    for (auto [value, key] : {std::pair{name, "name"}, std::pair{file, "file"}, std::pair{sha256, "sha256"},
                              std::pair{storage, "storage"}})
        if (!value.data()) {
            error = fmt::format("manifest: {}.{} is missing or not a string", where(), key);
            return false;
        }
    if (!hasSize) {
        error = fmt::format("manifest: {}.size is missing or not a whole number", where());
        return false;
    }
    base::Status checked = CheckFileName("bundle name", name);
    if (checked.Ok())
        checked = CheckFileName("bundle file name", file);
    if (!checked.Ok()) {
        error = fmt::format("manifest: {}: {}", where(), checked.Error());
        return false;
    }
    if (!IsSha256(sha256)) {
        error = fmt::format("manifest: {}.sha256 is not 64 lower-case hex digits", where());
        return false;
    }
    if (!FromName(StorageNames, storage, bundle.Storage)) {
        error = fmt::format("manifest: {}.storage \"{}\" is not plain, offset, stream or memory", where(),
                            storage);
        return false;
    }
    bundles.push_back(
        {std::string(name), std::string(file), bundle.Size, std::string(sha256), bundle.Storage});
    return true;
}

// Assets are usually listed bundle by bundle: the last bundle and the next are tried before the table.
std::optional<std::uint32_t> FindOwner(const PackageManifest& manifest, std::string_view bundle,
                                       std::uint32_t last) {
    const auto& bundles = manifest.Bundles;
    if (last < bundles.size() && bundles[last].Name == bundle)
        return last;
    if (last + 1 < bundles.size() && bundles[last + 1].Name == bundle)
        return last + 1;
    if (const BundleInfo* owner = manifest.FindBundle(bundle))
        return static_cast<std::uint32_t>(owner - bundles.data());
    return std::nullopt;
}

bool ReadAsset(simdjson::dom::object entry, std::size_t index, const PackageManifest& manifest,
               AssetInfo& asset, std::uint32_t& lastBundle, std::string& error) {
    auto where = [index] { return fmt::format("assets[{}]", index); };
    std::string_view location, kind, bundle;
    for (auto [key, value] : entry) {
        std::string_view* text = key == "location" ? &location
                                 : key == "kind"   ? &kind
                                 : key == "bundle" ? &bundle
                                                   : nullptr;
        if (text && value.get_string().get(*text)) {
            error = fmt::format("manifest: {}.{} is not a string", where(), key);
            return false;
        }
    }
    for (auto [value, key] :
         {std::pair{location, "location"}, std::pair{kind, "kind"}, std::pair{bundle, "bundle"}})
        if (!value.data()) {
            error = fmt::format("manifest: {}.{} is missing or not a string", where(), key);
            return false;
        }
    if (auto status = CheckRelativePath("asset location", location); !status.Ok()) {
        error = fmt::format("manifest: {}: {}", where(), status.Error());
        return false;
    }
    if (!FromName(KindNames, kind, asset.Kind)) {
        error = fmt::format("manifest: {}.kind \"{}\" is not scene, template or raw", where(), kind);
        return false;
    }
    auto owner = FindOwner(manifest, bundle, lastBundle);
    if (!owner) {
        error = fmt::format("manifest: {}.bundle \"{}\" is not a bundle of the manifest", where(), bundle);
        return false;
    }
    lastBundle = *owner;
    asset.Location = location;
    asset.Bundle = *owner;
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
    std::string_view package;
    std::string_view version;
    if (root["package"].get_string().get(package) || root["packageVersion"].get_string().get(version))
        return Failure::Fail("manifest: package and packageVersion must be strings");
    if (auto status = CheckFileName("package version", version); !status.Ok())
        return Failure::Fail(fmt::format("manifest: {}", status.Error()));
    simdjson::dom::array bundles;
    simdjson::dom::array assets;
    if (root["bundles"].get_array().get(bundles) != simdjson::SUCCESS)
        return Failure::Fail("manifest: bundles is missing or not an array");
    if (root["assets"].get_array().get(assets) != simdjson::SUCCESS)
        return Failure::Fail("manifest: assets is missing or not an array");

    PackageManifest manifest;
    manifest.PackageName = package;
    manifest.PackageVersion = version;
    std::string error;
    manifest.Bundles.reserve(bundles.size());
    std::size_t index = 0;
    for (simdjson::dom::element element : bundles) {
        simdjson::dom::object entry;
        if (element.get_object().get(entry) != simdjson::SUCCESS)
            return Failure::Fail(fmt::format("manifest: bundles[{}] is not an object", index));
        if (!ReadBundle(entry, index, manifest.Bundles, error))
            return Failure::Fail(error);
        ++index;
    }
    // Assets name their bundle: the bundles' table first.
    if (auto status = manifest.Index(); !status.Ok())
        return Failure::Fail(status.Error());
    manifest.Assets.resize(assets.size());
    index = 0;
    std::uint32_t lastBundle = 0;
    for (simdjson::dom::element element : assets) {
        simdjson::dom::object entry;
        if (element.get_object().get(entry) != simdjson::SUCCESS)
            return Failure::Fail(fmt::format("manifest: assets[{}] is not an object", index));
        if (!ReadAsset(entry, index, manifest, manifest.Assets[index], lastBundle, error))
            return Failure::Fail(error);
        ++index;
    }
    if (auto status = manifest.IndexAssets(); !status.Ok())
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
    auto found =
        Lookup(_bundleSlots, name, [this](std::uint32_t i) { return std::string_view(Bundles[i].Name); });
    return found ? &Bundles[*found] : nullptr;
}

const AssetInfo* PackageManifest::FindAsset(std::string_view location) const {
    auto found = Lookup(_assetSlots, location,
                        [this](std::uint32_t i) { return std::string_view(Assets[i].Location); });
    return found ? &Assets[*found] : nullptr;
}

base::Status PackageManifest::Index() {
    auto bundleName = [this](std::uint32_t i) { return std::string_view(Bundles[i].Name); };
    _bundleSlots.assign(SlotCount(Bundles.size()), 0);
    for (std::uint32_t i = 0; i < Bundles.size(); ++i)
        if (!Insert(_bundleSlots, Bundles[i].Name, i, bundleName))
            return base::Status::Fail(
                fmt::format("manifest: bundle \"{}\" is listed twice", Bundles[i].Name));
    return IndexAssets();
}

base::Status PackageManifest::IndexAssets() {
    auto assetLocation = [this](std::uint32_t i) { return std::string_view(Assets[i].Location); };
    _assetSlots.assign(SlotCount(Assets.size()), 0);
    for (std::uint32_t i = 0; i < Assets.size(); ++i) {
        if (Assets[i].Bundle >= Bundles.size())
            return base::Status::Fail(
                fmt::format("manifest: asset \"{}\" has no bundle", Assets[i].Location));
        if (!Insert(_assetSlots, Assets[i].Location, i, assetLocation))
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
