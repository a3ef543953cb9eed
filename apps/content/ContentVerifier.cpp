#include "ContentVerifier.h"

#include "ContentLayout.h"
#include "SigningKeys.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/download/Sha256.h"

#include <fmt/format.h>

namespace content {

namespace {

namespace fs = std::filesystem;
using assets::BundleStorage;

base::Result<std::string> ReadText(const fs::path& path) {
    auto bytes = assets::ReadWholeFile(path);
    if (!bytes.Ok())
        return base::Result<std::string>::Fail(bytes.Error());
    return std::string(bytes->begin(), bytes->end());
}

std::vector<std::uint8_t> Unstore(std::vector<std::uint8_t> stored, BundleStorage storage) {
    if (storage == BundleStorage::Offset)
        return {stored.begin() + static_cast<std::ptrdiff_t>(std::min(stored.size(), OffsetHeaderSize)),
                stored.end()};
    if (storage == BundleStorage::Stream || storage == BundleStorage::Memory)
        for (auto& byte : stored)
            byte ^= zorvik::BundleKey;
    return stored;
}

base::Status VerifySignatures(const fs::path& file, std::vector<std::uint8_t> stored, BundleStorage storage,
                              const std::string& publicKeyPem) {
    auto archive = assets::BundleArchive::Parse(Unstore(std::move(stored), storage));
    if (!archive.Ok())
        return base::Status::Fail(fmt::format("{}: {}", file.string(), archive.Error()));
    for (const auto& entry : archive->Entries()) {
        std::string_view location = entry.Location;
        if (!location.ends_with(".sig"))
            continue;
        std::string module(location.substr(0, location.size() - 4));
        const auto* signedEntry = archive->Find(module);
        if (!signedEntry)
            return base::Status::Fail(
                fmt::format("{}: signature {} has no module {}", file.string(), location, module));
        auto verdict = Verify(publicKeyPem, archive->Bytes(*signedEntry), archive->Bytes(entry));
        if (!verdict.Ok())
            return base::Status::Fail(verdict.Error());
        if (!verdict.Value())
            return base::Status::Fail(
                fmt::format("{}: the signature of module {} does not match", file.string(), module));
    }
    return {};
}

base::Status VerifyBundle(const fs::path& folder, const assets::BundleInfo& bundle, bool required,
                          const std::string& publicKeyPem, std::size_t& checked) {
    fs::path file = folder / bundle.FileName;
    std::error_code error;
    if (!fs::exists(file, error))
        return required ? base::Status::Fail(fmt::format("{}: missing", file.string())) : base::Status();
    auto bytes = assets::ReadWholeFile(file);
    if (!bytes.Ok())
        return base::Status::Fail(bytes.Error());
    if (bytes->size() != bundle.Size)
        return base::Status::Fail(
            fmt::format("{}: {} bytes, the manifest says {}", file.string(), bytes->size(), bundle.Size));
    if (assets::download::Sha256Hex(bytes.Value()) != bundle.Sha256)
        return base::Status::Fail(fmt::format("{}: SHA-256 differs from the manifest's", file.string()));
    ++checked;
    return VerifySignatures(file, std::move(bytes.Value()), bundle.Storage, publicKeyPem);
}

base::Status VerifyPatch(const fs::path& folder, const assets::PatchInfo& patch, std::size_t& checked) {
    fs::path file = folder / patch.FileName;
    std::error_code error;
    std::uint64_t size = fs::file_size(file, error);
    if (error)
        return base::Status::Fail(fmt::format("{}: missing", file.string()));
    if (size != patch.Size)
        return base::Status::Fail(
            fmt::format("{}: {} bytes, the manifest says {}", file.string(), size, patch.Size));
    auto hash = assets::download::Sha256HexOfFile(file);
    if (!hash.Ok())
        return base::Status::Fail(hash.Error());
    if (hash.Value() != patch.Sha256)
        return base::Status::Fail(fmt::format("{}: SHA-256 differs from the manifest's", file.string()));
    ++checked;
    return {};
}

base::Status VerifyPackage(const fs::path& folder, std::string_view package, bool allBundles,
                           const std::string& publicKeyPem, std::size_t& checked) {
    auto version = ReadText(folder / assets::PackageVersionFileName(package));
    if (!version.Ok())
        return base::Status::Fail(version.Error());
    if (auto status = assets::CheckFileName("package version", version.Value()); !status.Ok())
        return base::Status::Fail(fmt::format("{}: {}", folder.string(), status.Error()));
    fs::path manifestPath = folder / assets::ManifestFileName(package, version.Value());
    auto json = ReadText(manifestPath);
    auto hash = ReadText(folder / assets::ManifestHashFileName(package, version.Value()));
    if (!json.Ok() || !hash.Ok())
        return base::Status::Fail(json.Ok() ? hash.Error() : json.Error());
    if (assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json->data()), json->size()}) !=
        hash.Value())
        return base::Status::Fail(
            fmt::format("{}: SHA-256 differs from its hash file", manifestPath.string()));
    auto manifest = assets::PackageManifest::Parse(json.Value());
    if (!manifest.Ok())
        return base::Status::Fail(fmt::format("{}: {}", manifestPath.string(), manifest.Error()));
    checked += 3;
    for (const auto& bundle : manifest->Bundles)
        if (auto status = VerifyBundle(folder, bundle, allBundles, publicKeyPem, checked); !status.Ok())
            return status;
    // The built-in files hold no patches: the launcher fetches them from the server only.
    for (const auto& patch : allBundles ? manifest->Patches : std::vector<assets::PatchInfo>())
        if (auto status = VerifyPatch(folder, patch, checked); !status.Ok())
            return status;
    return {};
}

std::vector<fs::path> Folders(const fs::path& parent) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error))
        if (entry.is_directory())
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

base::Status VerifyServer(const fs::path& out, const std::string& publicKeyPem, std::size_t& checked) {
    for (const auto& platform : Folders(out / "server" / "CDN"))
        for (const auto& package : Folders(platform)) {
            fs::path channel = package / std::string(Channel);
            auto resource = ReadText(channel / "VERSION.txt");
            if (!resource.Ok())
                return base::Status::Fail(resource.Error());
            if (!fs::exists(channel / "FORCE_UPDATE_VERSION.txt"))
                return base::Status::Fail(
                    fmt::format("{}: missing", (channel / "FORCE_UPDATE_VERSION.txt").string()));
            if (auto status = assets::CheckFileName("resource version", resource.Value()); !status.Ok())
                return base::Status::Fail(
                    fmt::format("{}: {}", (channel / "VERSION.txt").string(), status.Error()));
            checked += 2;
            std::string name = package.filename().string();
            if (auto status = VerifyPackage(channel / resource.Value(), name, true, publicKeyPem, checked);
                !status.Ok())
                return status;
        }
    return {};
}

} // namespace

base::Status VerifyContent(const fs::path& out, const std::string& publicKeyPem, std::size_t& checked) {
    checked = 0;
    if (!fs::is_directory(out / "server" / "CDN") || !fs::is_directory(BuiltinRoot(out)))
        return base::Status::Fail(fmt::format("{} is not the output of zorvik-content build", out.string()));
    if (auto status = VerifyServer(out, publicKeyPem, checked); !status.Ok())
        return status;
    fs::path builtin = BuiltinRoot(out);
    if (!fs::exists(builtin / "VERSION.txt"))
        return base::Status::Fail(fmt::format("{}: missing", (builtin / "VERSION.txt").string()));
    ++checked;
    for (const auto& package : Folders(builtin / std::string(assets::AssetSystem::BuiltinFolderName())))
        if (auto status = VerifyPackage(package, package.filename().string(), false, publicKeyPem, checked);
            !status.Ok())
            return status;
    return {};
}

} // namespace content
