// Manifests come from the content server: whatever parses must hold only safe names, find every entry it
// lists, and read back from its own JSON as the same manifest.
#include "FuzzSupport.h"
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/PackageManifest.h"

#include <cstdint>
#include <string_view>

namespace zorvik {

using fuzz_support::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto manifest =
        assets::PackageManifest::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!manifest)
        return 0;
    const assets::PackageManifest& read = manifest.Value();
    for (const auto& bundle : read.Bundles) {
        Require(assets::CheckFileName("bundle", bundle.FileName).Ok());
        Require(read.FindBundle(bundle.Name) == &bundle);
    }
    for (const auto& asset : read.Assets) {
        Require(assets::CheckRelativePath("asset", asset.Location).Ok());
        Require(asset.Bundle < read.Bundles.size());
        Require(read.FindAsset(asset.Location) == &asset);
    }
    auto again = assets::PackageManifest::Parse(read.ToJson());
    Require(again.Ok());
    Require(again.Value().PackageVersion == read.PackageVersion);
    Require(again.Value().Bundles.size() == read.Bundles.size());
    Require(again.Value().Assets.size() == read.Assets.size());
    Require(again.Value().Patches.size() == read.Patches.size());
    return 0;
}

} // namespace zorvik
