/*
 * Builds plain bundle files and a manifest from a content source folder and returns the manifest's
 * path, ready for a package in editor simulation. The one-argument build only finds the
 * development folder and hands over to the two-argument one. That one loads the source, empties
 * the output folder, writes the bundles and finally the manifest. Failures it checks for leave as
 * std::runtime_error.
 */
#include "runtime/assets/EditorSimulateModeHelper.h"

#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/PackageCache.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/download/Sha256.h"

#include <fmt/format.h>
#include <stdexcept>

namespace zorvik::assets {

namespace {

void Check(const base::Status& status) {
    if (!status.Ok())
        throw std::runtime_error("simulated build: " + status.Error());
}

} // namespace

std::filesystem::path EditorSimulateModeHelper::DevelopmentSourceFolder() {
    return ZORVIK_DEV_CONTENT_SOURCE;
}

std::string EditorSimulateModeHelper::SimulateBuild(std::string_view packageName) {
    std::filesystem::path folder = DevelopmentSourceFolder();
    // With an error_code, a path that cannot be examined counts as absent instead of throwing a
    // filesystem error of its own.
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / "content.json", error))
        throw std::runtime_error(fmt::format(
            "the simulated build works only in the development tree: {} is not there", folder.string()));
    return SimulateBuild(packageName, folder);
}

std::string EditorSimulateModeHelper::SimulateBuild(std::string_view packageName,
                                                    const std::filesystem::path& sourceFolder) {
    auto source = ContentSource::Load(sourceFolder);
    if (!source.Ok())
        throw std::runtime_error("simulated build: " + source.Error());
    // Compared before the output folder is touched, so a wrong name leaves an earlier simulated
    // build in place.
    if (source->PackageName != packageName)
        throw std::runtime_error(fmt::format("simulated build: {} holds package \"{}\", not \"{}\"",
                                             sourceFolder.string(), source->PackageName, packageName));
    PackageCache cache(AssetSystem::CacheRoot(), packageName);
    std::filesystem::path folder = cache.SimulateFolder();
    std::error_code error;
    // Bundle file names contain a hash, so a changed bundle gets a new name and would not
    // overwrite its old file.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error(
            fmt::format("simulated build: cannot create {}: {}", folder.string(), error.message()));

    PackageManifest manifest;
    manifest.PackageName = source->PackageName;
    manifest.PackageVersion = "Simulate";
    for (const auto& bundle : source->Bundles) {
        auto bytes = BuildBundle(source.Value(), bundle, nullptr);
        if (!bytes.Ok())
            throw std::runtime_error("simulated build: " + bytes.Error());
        std::string hash = download::Sha256Hex(bytes.Value());
        std::string fileName = fmt::format("{}_{}.bundle", bundle.Name, hash);
        Check(cache.WriteAtomically(folder / fileName, bytes.Value()));
        // Taken before the bundle is added, so it is the place the bundle is about to get: 0 for
        // the first, 1 for the second.
        auto index = static_cast<std::uint32_t>(manifest.Bundles.size());
        // Recorded as plain whatever storage the source asks for, because the bytes just written
        // are the plain ones.
        manifest.AddBundle({bundle.Name, fileName, bytes->size(), hash, BundleStorage::Plain, {}});
        for (const auto& asset : bundle.Assets)
            manifest.AddAsset({asset.Location, asset.Kind, index});
    }
    Check(manifest.Index());
    std::string json = manifest.ToJson();
    std::filesystem::path path = folder / ManifestFileName(manifest.PackageName, manifest.PackageVersion);
    // Written after the bundles, so a manifest in this folder names files that were already in
    // place.
    Check(cache.WriteAtomically(path, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}));
    return path.string();
}

} // namespace zorvik::assets
