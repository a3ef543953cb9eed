#pragma once

#include "runtime/assets/BundleCompression.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvik::assets {

// A content source folder: "content.json" (format version 1, docs/content-format.md) naming the package's
// bundles and, per bundle, its assets and the source files they come from; "VERSION.txt" holds the resource
// version. Read by the content tool and by the editor simulation's build.
struct ContentSource {
    static constexpr int FormatVersion = 1;

    struct Asset {
        std::string Location;
        AssetKind Kind = AssetKind::RawFile;
        // Relative to the source folder.
        std::string File;
        // A code module: the build adds a raw file "<location>.sig" with its detached signature.
        bool Signed = false;
    };
    struct Bundle {
        std::string Name;
        BundleStorage Storage = BundleStorage::Plain;
        BundleCompression Compression;
        // Shipped among the app's built-in files as well as on the server.
        bool Builtin = true;
        std::vector<Asset> Assets;
    };

    std::filesystem::path Folder;
    std::string PackageName;
    std::optional<std::string> PackageVersion;
    std::string ForceUpdateVersion = "0.0.0";
    std::string ResourceVersion;
    std::vector<Bundle> Bundles;

    // Reads and checks content.json and VERSION.txt; every name and file path is checked, every file must
    // exist.
    [[nodiscard]] static base::Result<ContentSource> Load(const std::filesystem::path& folder);
};

// Signs a module's bytes; returns the detached signature.
using ModuleSigner = std::function<base::Result<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

// Checks an asset's bytes as a build does: templates and scenes must parse. The error names the file.
[[nodiscard]] base::Status CheckAssetBytes(const ContentSource::Asset& asset,
                                           std::span<const std::uint8_t> bytes);

// The plain bytes of one bundle of `source`. Templates and scenes must parse. Without a signer, signed
// modules get no signature file.
[[nodiscard]] base::Result<std::vector<std::uint8_t>>
BuildBundle(const ContentSource& source, const ContentSource::Bundle& bundle, const ModuleSigner& signer);

// The whole of a file, or why not.
[[nodiscard]] base::Result<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

} // namespace zorvik::assets
