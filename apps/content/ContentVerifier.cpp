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
#include "runtime/assets/trust/ReleaseTrust.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <map>
#include <simdjson.h>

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

// What a package's bundles hold, for the module lists: every entry's SHA-256, and the lists themselves.
struct PackageEntries {
    std::map<std::string, std::string, std::less<>> hashes;
    std::map<std::string, std::string, std::less<>> lists;
    // Every bundle of the manifest was there to be read.
    bool whole = true;
};

constexpr std::string_view ModuleLists[] = {"AOTDLLList", "HotUpdateDLLList"};

base::Status VerifySignatures(const fs::path& file, std::vector<std::uint8_t> stored, BundleStorage storage,
                              const std::string& publicKeyPem, PackageEntries& entries) {
    auto archive = assets::BundleArchive::Parse(Unstore(std::move(stored), storage));
    if (!archive.Ok())
        return base::Status::Fail(fmt::format("{}: {}", file.string(), archive.Error()));
    for (const auto& entry : archive->Entries()) {
        std::string_view location = entry.Location;
        auto bytes = archive->Bytes(entry);
        entries.hashes[std::string(location)] = assets::download::Sha256Hex(bytes);
        if (std::find(std::begin(ModuleLists), std::end(ModuleLists), location) != std::end(ModuleLists))
            entries.lists[std::string(location)] = std::string(bytes.begin(), bytes.end());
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
                          const std::string& publicKeyPem, std::size_t& checked, PackageEntries& entries) {
    fs::path file = folder / bundle.FileName;
    std::error_code error;
    if (!fs::exists(file, error)) {
        entries.whole = false;
        return required ? base::Status::Fail(fmt::format("{}: missing", file.string())) : base::Status();
    }
    auto bytes = assets::ReadWholeFile(file);
    if (!bytes.Ok())
        return base::Status::Fail(bytes.Error());
    if (bytes->size() != bundle.Size)
        return base::Status::Fail(
            fmt::format("{}: {} bytes, the manifest says {}", file.string(), bytes->size(), bundle.Size));
    if (assets::download::Sha256Hex(bytes.Value()) != bundle.Sha256)
        return base::Status::Fail(fmt::format("{}: SHA-256 differs from the manifest's", file.string()));
    ++checked;
    return VerifySignatures(file, std::move(bytes.Value()), bundle.Storage, publicKeyPem, entries);
}

// The keys statement (signed by the root), the release statement of `version` (signed by a key it names,
// for this package and version) and the manifest against the release; expired statements are faults.
base::Result<assets::trust::TrustedRelease> VerifyRelease(const fs::path& folder, std::string_view package,
                                                          const std::string& version, const std::string& json,
                                                          const assets::trust::Ed25519PublicKey& root) {
    using Checked = base::Result<assets::trust::TrustedRelease>;
    auto keys = ReadText(folder / std::string(assets::trust::KeysStatementFileName));
    auto release = ReadText(folder / assets::trust::ReleaseStatementFileName(package, version));
    if (!keys || !release)
        return Checked::Fail(keys ? release.Error() : keys.Error());
    assets::trust::Freshness freshness{{}, std::time(nullptr)};
    auto trusted =
        assets::trust::CheckStatements(root, keys.Value(), release.Value(), package, version, freshness);
    if (!trusted)
        return Checked::Fail(fmt::format("{}: {}", folder.string(), trusted.Error()));
    if (auto matches = assets::trust::CheckManifest(
            trusted->Release, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
        !matches)
        return Checked::Fail(fmt::format("{}: {}", folder.string(), matches.Error()));
    return trusted;
}

// Every module a list names must be in the package, signed, and the module the release names there.
base::Status VerifyModuleLists(const fs::path& folder, const PackageEntries& entries,
                               const assets::trust::ReleaseStatement& release) {
    for (const auto& [list, text] : entries.lists) {
        simdjson::dom::parser parser;
        simdjson::dom::array names;
        if (parser.parse(simdjson::padded_string(text)).get(names))
            return base::Status::Fail(
                fmt::format("{}: module list {} is not a JSON array of strings", folder.string(), list));
        for (simdjson::dom::element element : names) {
            std::string_view name;
            if (element.get(name))
                return base::Status::Fail(
                    fmt::format("{}: module list {} is not a JSON array of strings", folder.string(), list));
            auto module = entries.hashes.find(name);
            if (module == entries.hashes.end()) {
                if (!entries.whole)
                    continue;
                return base::Status::Fail(fmt::format("{}: module list {} names {}, which the package lacks",
                                                      folder.string(), list, name));
            }
            if (!entries.hashes.contains(std::string(name) + ".sig"))
                return base::Status::Fail(fmt::format("{}: module list {} names {}, which is not signed",
                                                      folder.string(), list, name));
            auto released = release.Modules.find(name);
            if (released == release.Modules.end() || released->second != module->second)
                return base::Status::Fail(
                    fmt::format("{}: module {} is not the module the release statement names there",
                                folder.string(), name));
        }
    }
    return {};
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
                           const VerifyKeys& keys, std::size_t& checked) {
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
    auto release = VerifyRelease(folder, package, version.Value(), json.Value(), keys.root);
    if (!release)
        return base::Status::Fail(release.Error());
    checked += 5;
    PackageEntries entries;
    for (const auto& bundle : manifest->Bundles)
        if (auto status = VerifyBundle(folder, bundle, allBundles, keys.modulePem, checked, entries);
            !status.Ok())
            return status;
    // The built-in files hold no patches: the launcher fetches them from the server only.
    for (const auto& patch : allBundles ? manifest->Patches : std::vector<assets::PatchInfo>())
        if (auto status = VerifyPatch(folder, patch, checked); !status.Ok())
            return status;
    return VerifyModuleLists(folder, entries, release->Release);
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

base::Status VerifyServer(const fs::path& out, const VerifyKeys& keys, std::size_t& checked) {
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
            if (auto status = VerifyPackage(channel / resource.Value(), name, true, keys, checked);
                !status.Ok())
                return status;
        }
    return {};
}

} // namespace

base::Status VerifyContent(const fs::path& out, const VerifyKeys& keys, std::size_t& checked) {
    checked = 0;
    if (!fs::is_directory(out / "server" / "CDN") || !fs::is_directory(BuiltinRoot(out)))
        return base::Status::Fail(fmt::format("{} is not the output of zorvik-content build", out.string()));
    if (auto status = VerifyServer(out, keys, checked); !status.Ok())
        return status;
    fs::path builtin = BuiltinRoot(out);
    if (!fs::exists(builtin / "VERSION.txt"))
        return base::Status::Fail(fmt::format("{}: missing", (builtin / "VERSION.txt").string()));
    ++checked;
    for (const auto& package : Folders(builtin / std::string(assets::AssetSystem::BuiltinFolderName())))
        if (auto status = VerifyPackage(package, package.filename().string(), false, keys, checked);
            !status.Ok())
            return status;
    return {};
}

} // namespace content
