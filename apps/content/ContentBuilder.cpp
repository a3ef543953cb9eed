#include "ContentBuilder.h"

#include "ContentLayout.h"
#include "PatchWriter.h"
#include "SigningKeys.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/AtomicFile.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/download/Sha256.h"

#include <fmt/format.h>

namespace content {

namespace {

using assets::BundleStorage;

struct BuiltBundle {
    std::string fileName;
    std::string sha256;
    BundleStorage storage = BundleStorage::Plain;
    std::vector<std::uint8_t> stored;
    bool builtin = true;
};

std::vector<std::uint8_t> Store(std::vector<std::uint8_t> plain, BundleStorage storage) {
    switch (storage) {
    case BundleStorage::Plain:
        return plain;
    case BundleStorage::Offset: {
        std::vector<std::uint8_t> stored(OffsetHeaderSize, 0);
        const char tag[] = "ZVOFFSET";
        std::copy(tag, tag + 8, stored.begin());
        stored.insert(stored.end(), plain.begin(), plain.end());
        return stored;
    }
    case BundleStorage::Stream:
    case BundleStorage::Memory:
        for (auto& byte : plain)
            byte ^= zorvik::BundleKey;
        return plain;
    }
    return plain;
}

// A build is made again rather than recovered after a crash, so its files are not flushed one by one.
base::Status WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return base::Status::Fail(
            fmt::format("cannot create {}: {}", path.parent_path().string(), error.message()));
    return assets::WriteFileAtomically(path, bytes, assets::FlushPolicy::RenameOnly);
}

base::Status WriteText(const std::filesystem::path& path, std::string_view text) {
    return WriteFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

base::Result<std::vector<BuiltBundle>> BuildBundles(const assets::ContentSource& source,
                                                    const std::filesystem::path& secretKey) {
    using Built = base::Result<std::vector<BuiltBundle>>;
    assets::ModuleSigner signer = [&secretKey](std::span<const std::uint8_t> bytes) {
        return Sign(secretKey, bytes);
    };
    std::vector<BuiltBundle> built;
    for (const auto& bundle : source.Bundles) {
        auto plain = assets::BuildBundle(source, bundle, signer);
        if (!plain.Ok())
            return Built::Fail(fmt::format("bundle {}: {}", bundle.Name, plain.Error()));
        BuiltBundle entry;
        entry.stored = Store(std::move(plain.Value()), bundle.Storage);
        entry.builtin = bundle.Builtin;
        entry.sha256 = assets::download::Sha256Hex(entry.stored);
        entry.fileName = fmt::format("{}_{}.bundle", bundle.Name, entry.sha256);
        entry.storage = bundle.Storage;
        built.push_back(std::move(entry));
    }
    return built;
}

base::Result<assets::PackageManifest> MakeManifest(const assets::ContentSource& source,
                                                   const std::vector<BuiltBundle>& built, std::string version,
                                                   const std::vector<WrittenPatch>& patches) {
    assets::PackageManifest manifest;
    manifest.PackageName = source.PackageName;
    manifest.PackageVersion = std::move(version);
    for (std::uint32_t i = 0; i < built.size(); ++i) {
        const BuiltBundle& bundle = built[i];
        manifest.AddBundle(
            {source.Bundles[i].Name, bundle.fileName, bundle.stored.size(), bundle.sha256, bundle.storage});
        for (const auto& asset : source.Bundles[i].Assets) {
            if (asset.Signed)
                manifest.AddAsset({asset.Location + ".sig", assets::AssetKind::RawFile, i});
            manifest.AddAsset({asset.Location, asset.Kind, i});
        }
    }
    for (const WrittenPatch& patch : patches)
        manifest.AddPatch({patch.Bundle, patch.From, patch.FileName, patch.Size, patch.Sha256});
    if (auto status = manifest.Index(); !status.Ok())
        return base::Result<assets::PackageManifest>::Fail(status.Error());
    return manifest;
}

// The package's version file, manifest, manifest hash and the chosen bundles, into `folder`.
base::Status WritePackage(const std::filesystem::path& folder, const assets::PackageManifest& manifest,
                          const std::vector<BuiltBundle>& built, bool builtinOnly) {
    const std::string& name = manifest.PackageName;
    const std::string& version = manifest.PackageVersion;
    std::string json = manifest.ToJson();
    std::string hash =
        assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    for (const auto& bundle : built)
        if (!builtinOnly || bundle.builtin)
            if (auto status = WriteFile(folder / bundle.fileName, bundle.stored); !status.Ok())
                return status;
    if (auto status = WriteText(folder / assets::ManifestFileName(name, version), json); !status.Ok())
        return status;
    if (auto status = WriteText(folder / assets::ManifestHashFileName(name, version), hash); !status.Ok())
        return status;
    return WriteText(folder / assets::PackageVersionFileName(name), version);
}

std::string DerivedVersion(const std::vector<BuiltBundle>& built) {
    std::string hashes;
    for (const auto& bundle : built)
        hashes += bundle.sha256;
    return assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(hashes.data()), hashes.size()})
        .substr(0, 16);
}

} // namespace

base::Result<BuildSummary> BuildContent(const BuildOptions& options) {
    using Summary = base::Result<BuildSummary>;
    auto source = assets::ContentSource::Load(options.Source);
    if (!source.Ok())
        return Summary::Fail(source.Error());
    std::string platform = PlatformFolder(options.Platform);
    if (platform.empty())
        return Summary::Fail(
            fmt::format("unknown platform \"{}\" (Android, IPhone, WebGL or PC)", options.Platform));
    std::string resourceVersion = options.ResourceVersion.value_or(source->ResourceVersion);
    if (auto status = assets::CheckFileName("resource version", resourceVersion); !status.Ok())
        return Summary::Fail(status.Error());
    auto built = BuildBundles(source.Value(), options.SecretKey);
    if (!built.Ok())
        return Summary::Fail(built.Error());
    std::string packageVersion =
        options.PackageVersion.value_or(source->PackageVersion.value_or(DerivedVersion(built.Value())));
    if (auto status = assets::CheckFileName("package version", packageVersion); !status.Ok())
        return Summary::Fail(status.Error());
    std::filesystem::path channel = ChannelFolder(options.Out, platform, source->PackageName);
    std::vector<NewBundle> newBundles;
    for (std::size_t i = 0; i < built->size(); ++i)
        newBundles.push_back({source->Bundles[i].Name, (*built)[i].sha256, (*built)[i].stored});
    auto patches = WritePatches(
        {channel, channel / resourceVersion, source->PackageName, packageVersion, options.PatchVersions},
        newBundles);
    if (!patches.Ok())
        return Summary::Fail(patches.Error());
    auto manifest = MakeManifest(source.Value(), built.Value(), packageVersion, patches.Value());
    if (!manifest.Ok())
        return Summary::Fail(manifest.Error());

    std::filesystem::path builtin = BuiltinRoot(options.Out);
    std::filesystem::path builtinPackage =
        builtin / std::string(assets::AssetSystem::BuiltinFolderName()) / source->PackageName;
    for (auto status : {WritePackage(channel / resourceVersion, manifest.Value(), built.Value(), false),
                        WriteText(channel / "VERSION.txt", resourceVersion),
                        WriteText(channel / "FORCE_UPDATE_VERSION.txt", source->ForceUpdateVersion),
                        WritePackage(builtinPackage, manifest.Value(), built.Value(), true),
                        WriteText(builtin / "VERSION.txt", resourceVersion)})
        if (!status.Ok())
            return Summary::Fail(status.Error());
    return BuildSummary{packageVersion, resourceVersion, manifest->Bundles.size(), manifest->Assets.size(),
                        manifest->Patches.size()};
}

} // namespace content
