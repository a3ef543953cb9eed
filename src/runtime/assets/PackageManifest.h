#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::assets {

// How a bundle file holds its bundle.
enum class BundleStorage {
    // The bundle as it is.
    Plain,
    // The bundle after a header: the decryption service says where it starts.
    Offset,
    // Every byte XORed with the bundle key; read through the decryption service's stream.
    Stream,
    // Decrypted as a whole by the decryption service.
    Memory,
};
enum class AssetKind { Scene, Template, RawFile };

[[nodiscard]] std::string_view StorageName(BundleStorage storage);
[[nodiscard]] std::string_view KindName(AssetKind kind);

// How the build compressed a bundle's zstd entries (assets::EntryCodec): a launcher with the same zstd
// version encodes their plain bytes into the same stored bytes, so it can use a patch over the plain bytes
// (format 3).
struct BundleCodec {
    // The zstd version string ("1.5.4"); empty when the manifest records no codec (no compressed entries,
    // or a manifest before format 3).
    std::string_view Zstd;
    int Level = 0;
    std::uint32_t FrameSize = 0;
};

// The texts of BundleInfo and AssetInfo are views into the manifest that holds the entry: they live as long
// as that manifest (moves included). Copy them to keep them longer; fill a manifest through AddBundle and
// AddAsset, which keep copies of the texts.
struct BundleInfo {
    std::string_view Name;
    // The file's name in the remote root, the cache and the built-in folder; it carries the file's hash.
    std::string_view FileName;
    // Of the file as stored (the same as the bundle's for every way but Offset).
    std::uint64_t Size = 0;
    // Of the file as stored, lower-case hex.
    std::string_view Sha256;
    BundleStorage Storage = BundleStorage::Plain;
    BundleCodec Codec;
};

// A patch that turns an earlier version's file of a bundle into this version's (docs/content-format.md).
struct PatchInfo {
    // Index into the manifest's bundles: the bundle whose file the patch makes.
    std::uint32_t Bundle = 0;
    // SHA-256 of the old bundle file, lower-case hex.
    std::string_view From;
    // The patch file's name in the remote root.
    std::string_view FileName;
    std::uint64_t Size = 0;
    // Of the patch file, lower-case hex.
    std::string_view Sha256;
    // Made between the old and new bundle's plain entries (format 3, "over": "plain"), to be re-encoded with
    // the bundle's codec; else between the two files as stored.
    bool Plain = false;
};

struct AssetInfo {
    std::string_view Location;
    AssetKind Kind = AssetKind::RawFile;
    // Index into the manifest's bundles.
    std::uint32_t Bundle = 0;
};

// What one version of a package holds: its bundles, the patches to them from earlier versions, and the
// assets in them. JSON, format version 3 (1 and 2 are read as well; see docs/content-format.md).
// Move-only: its entries view texts it owns.
class PackageManifest {
public:
    static constexpr int FormatVersion = 3;
    // The largest bundle file a manifest may list: 16 TiB, the largest file ext4 (4 KiB blocks) can hold.
    // A larger size cannot be meant, and is refused before it is shown to anyone or costs any disk.
    static constexpr std::uint64_t MaxFileSize = std::uint64_t{1} << 44;

    PackageManifest() = default;
    PackageManifest(PackageManifest&&) noexcept = default;
    PackageManifest& operator=(PackageManifest&&) noexcept = default;
    PackageManifest(const PackageManifest&) = delete;
    PackageManifest& operator=(const PackageManifest&) = delete;

    std::string PackageName;
    std::string PackageVersion;
    std::vector<BundleInfo> Bundles;
    std::vector<AssetInfo> Assets;
    // Ordered by bundle.
    std::vector<PatchInfo> Patches;

    // Append an entry with copies of its texts; call Index() once all are in. Patches are added in the order
    // of their bundles.
    void AddBundle(const BundleInfo& bundle);
    void AddAsset(const AssetInfo& asset);
    void AddPatch(const PatchInfo& patch);
    // A copy of `text` that lives as long as the manifest.
    [[nodiscard]] std::string_view Keep(std::string_view text) { return _texts.Keep(text); }

    [[nodiscard]] const BundleInfo* FindBundle(std::string_view name) const;
    [[nodiscard]] const AssetInfo* FindAsset(std::string_view location) const;
    [[nodiscard]] const BundleInfo& BundleOf(const AssetInfo& asset) const { return Bundles[asset.Bundle]; }
    // The patches that make `bundle`'s file, which is one of Bundles.
    [[nodiscard]] std::span<const PatchInfo> PatchesOf(const BundleInfo& bundle) const;

    // Refuses malformed or truncated JSON, an unknown format version, a missing or mistyped member, unsafe
    // names, a bad hash, duplicates and assets of unknown bundles, with a text that says where. Reads through
    // a parser and a file buffer kept per thread, as large as the largest manifest read on it.
    [[nodiscard]] static base::Result<PackageManifest> Parse(std::string_view json);
    [[nodiscard]] static base::Result<PackageManifest> Load(const std::filesystem::path& path);
    [[nodiscard]] std::string ToJson() const;
    // Builds the lookup tables; call after filling the manifest by hand. Fails on duplicates.
    [[nodiscard]] base::Status Index();
    // Rebuilds only the assets' table, once the bundles' is built.
    [[nodiscard]] base::Status IndexAssets();

private:
    // Texts in blocks that stay where they are when the manifest moves.
    class TextBlocks {
    public:
        TextBlocks() = default;
        TextBlocks(TextBlocks&& other) noexcept;
        TextBlocks& operator=(TextBlocks&& other) noexcept;
        std::string_view Keep(std::string_view text);
        void Reserve(std::size_t bytes);

    private:
        std::vector<std::unique_ptr<char[]>> _blocks;
        char* _next = nullptr;
        std::size_t _free = 0;
        std::size_t _nextBlock = 4096;
    };

    TextBlocks _texts;
    // Open-addressing tables of (hash, index + 1); 0 is an empty slot. Manifests run to 100,000s of entries.
    std::vector<std::uint64_t> _bundleSlots;
    std::vector<std::uint64_t> _assetSlots;
};

} // namespace zorvik::assets
