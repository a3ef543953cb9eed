/*
 * Checks a finished build output by following it as a reader would: from the version files to the
 * manifest, the signed statements, the bundles and patches, and last the module lists.
 * VerifyContent takes the server tree first and then the built-in tree, both through
 * VerifyPackage, whose allBundles flag says whether every bundle must be there and whether patches
 * are checked. The first fault ends the run and is returned as its message. One count of checked
 * files is passed through all the calls, and a PackageEntries collects what a package's bundles
 * hold until VerifyModuleLists compares it with the release.
 */
#include "ContentVerifier.h"

#include "ContentLayout.h"
#include "LaunchLimits.h"
#include "PlainBundleFile.h"
#include "SigningKeys.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/BundleCompression.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/trust/ReleaseTrust.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <map>
#include <set>
#include <simdjson.h>

namespace zorvik::content {

namespace {

namespace fs = std::filesystem;
using assets::BundleStorage;

// No line end is trimmed, so the text of a version file goes into checks and paths just as it is
// stored.
base::Result<std::string> ReadText(const fs::path& path) {
    auto bytes = assets::ReadWholeFile(path);
    if (!bytes.Ok())
        return base::Result<std::string>::Fail(bytes.Error());
    return std::string(bytes->begin(), bytes->end());
}

// What a package's bundles hold, for the module lists: every entry's SHA-256, and the lists themselves.
struct PackageEntries {
    // Maps an entry's location to the hash of its plain bytes, or to an empty string when the
    // entry is there but was not read. The map spans all bundles of the package, so a list may
    // name a module that lies in another bundle.
    std::map<std::string, std::string, std::less<>> hashes;
    std::map<std::string, std::string, std::less<>> lists;
    // Every bundle of the manifest was there to be read.
    bool whole = true;
};

// These are compared with an entry's whole location, so an entry with such a name under a longer
// path is not taken for a list.
constexpr std::string_view ModuleLists[] = {"AOTDLLList", "HotUpdateDLLList"};

// The bundle's table, from as many of its first bytes as it takes.
base::Result<assets::BundleTable> ReadTable(const PlainBundleFile& bundle) {
    std::vector<std::uint8_t> head;
    // The table's length is not known beforehand, so the read doubles until the table parses or
    // the whole bundle is in memory. A bundle of 200 KiB is tried with 64, 128 and 200 KiB. Errors
    // of the shorter tries are dropped, as more bytes may cure them; the last one is returned.
    for (std::uint64_t want = 64 * 1024;; want *= 2) {
        head.resize(static_cast<std::size_t>(std::min(want, bundle.Size())));
        if (auto status = bundle.Read(0, head); !status.Ok())
            return base::Result<assets::BundleTable>::Fail(status.Error());
        auto table = assets::ReadBundleTable(head, bundle.Size());
        if (table.Ok() || head.size() == bundle.Size())
            return table;
    }
}

// An entry's plain bytes, whole: for the ones that are checked by content (lists, modules, signatures) and
// for compressed ones, which decompress whole; one entry at a time.
base::Result<std::vector<std::uint8_t>> EntryBytes(const PlainBundleFile& bundle,
                                                   const assets::BundleTable::Item& item) {
    using Bytes = base::Result<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(item.StoredSize));
    if (auto status = bundle.Read(item.StoredOffset, stored); !status.Ok())
        return Bytes::Fail(status.Error());
    if (!item.Zstd)
        return stored;
    // The frames are checked against the size the table gives before a buffer of that size is
    // allocated, so a fault found here costs no such memory.
    if (auto status = assets::CheckEntryFrames(stored, item.Entry.Size); !status.Ok())
        return Bytes::Fail(fmt::format("entry \"{}\": {}", item.Entry.Location, status.Error()));
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(item.Entry.Size));
    if (auto status = assets::DecompressEntry(stored, plain); !status.Ok())
        return Bytes::Fail(fmt::format("entry \"{}\": {}", item.Entry.Location, status.Error()));
    return plain;
}

// Walks the bundle's entries: the module lists, each module against its signature, every compressed entry
// decompressed (one at a time); only those are read.
base::Status VerifySignatures(const fs::path& file, BundleStorage storage, const std::string& publicKeyPem,
                              PackageEntries& entries) {
    auto bundle = PlainBundleFile::Open(file, storage);
    if (!bundle.Ok())
        return base::Status::Fail(bundle.Error());
    auto table = ReadTable(**bundle);
    if (!table.Ok())
        return base::Status::Fail(fmt::format("{}: {}", file.string(), table.Error()));
    // Locations whose bytes must stay in memory until the signatures are checked. They are
    // collected in a pass of their own because the table may list a module before its signature,
    // and by then its bytes would be gone.
    std::set<std::string, std::less<>> held;
    for (const auto& item : table->Items) {
        const std::string& location = item.Entry.Location;
        bool list =
            std::find(std::begin(ModuleLists), std::end(ModuleLists), location) != std::end(ModuleLists);
        if (list || location.ends_with(".sig"))
            held.insert(location);
        // The 4 is the length of ".sig": the entry "Game.dll.sig" holds "Game.dll" as well as
        // itself.
        if (location.ends_with(".sig"))
            held.insert(location.substr(0, location.size() - 4));
    }
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> kept;
    for (const auto& item : table->Items) {
        const std::string& location = item.Entry.Location;
        // The file's hash has matched the manifest: an entry's own hash matters only for signed modules,
        // which the module lists compare with the release; the others need only be there.
        if (!item.Zstd && !held.contains(location)) {
            entries.hashes[location] = "";
            continue;
        }
        // Compressed entries get here even when nothing holds them: that they decompress is itself
        // the check, and their bytes are dropped at the end of the turn.
        auto bytes = EntryBytes(**bundle, item);
        if (!bytes.Ok())
            return base::Status::Fail(fmt::format("{}: {}", file.string(), bytes.Error()));
        entries.hashes[location] = assets::download::Sha256Hex(bytes.Value());
        if (std::find(std::begin(ModuleLists), std::end(ModuleLists), location) != std::end(ModuleLists))
            entries.lists[location] = std::string(bytes->begin(), bytes->end());
        // The move has to come last, since the hash and the list text above still read the bytes.
        if (held.contains(location))
            kept[location] = std::move(bytes.Value());
    }
    // Both halves of each pair are in memory now, whatever their order in the table. A module and
    // its signature must lie in the same bundle, because kept starts empty for each one.
    for (const auto& [location, signature] : kept) {
        if (!location.ends_with(".sig"))
            continue;
        std::string module = location.substr(0, location.size() - 4);
        auto signedEntry = kept.find(module);
        if (signedEntry == kept.end())
            return base::Status::Fail(
                fmt::format("{}: signature {} has no module {}", file.string(), location, module));
        // There are two ways to fail: an error means the check could not be carried out, and false
        // means it ran and the signature does not fit the module.
        auto verdict = Verify(publicKeyPem, signedEntry->second, signature);
        if (!verdict.Ok())
            return base::Status::Fail(verdict.Error());
        if (!verdict.Value())
            return base::Status::Fail(
                fmt::format("{}: the signature of module {} does not match", file.string(), module));
    }
    return {};
}

base::Status VerifyBundle(const fs::path& folder, const assets::BundleInfo& bundle, bool required,
                          const std::string& publicKeyPem, std::size_t& checked, PackageEntries& entries,
                          const BuildProgress& progress) {
    fs::path file = folder / bundle.FileName;
    std::error_code error;
    if (!fs::exists(file, error)) {
        // Recorded even where the bundle may be absent, so that VerifyModuleLists does not blame a
        // list for a module that may be in this bundle.
        entries.whole = false;
        return required ? base::Status::Fail(fmt::format("{}: missing", file.string())) : base::Status();
    }
    std::uintmax_t size = fs::file_size(file, error);
    if (error)
        return base::Status::Fail(fmt::format("cannot read {}: {}", file.string(), error.message()));
    // The size is compared first because it finds a truncated or overlong file without hashing it.
    if (size != bundle.Size)
        return base::Status::Fail(
            fmt::format("{}: {} bytes, the manifest says {}", file.string(), size, bundle.Size));
    auto hash = assets::download::Sha256HexOfFile(file);
    if (!hash.Ok())
        return base::Status::Fail(hash.Error());
    // VerifySignatures depends on this match: it leaves plain, unsigned entries unread because the
    // hash of the whole file already covers them.
    if (hash.Value() != bundle.Sha256)
        return base::Status::Fail(fmt::format("{}: SHA-256 differs from the manifest's", file.string()));
    ++checked;
    if (progress)
        progress(size, true);
    return VerifySignatures(file, bundle.Storage, publicKeyPem, entries);
}

// The keys statement (signed by the root), the release statement of `version` (signed by a key it names,
// for this package, version and resource version) and the manifest against the release; expired statements
// are faults.
base::Result<assets::trust::TrustedRelease> VerifyRelease(const fs::path& folder, std::string_view package,
                                                          const std::string& version,
                                                          std::string_view resourceVersion,
                                                          const std::string& json,
                                                          const assets::trust::Ed25519PublicKey& root) {
    using Checked = base::Result<assets::trust::TrustedRelease>;
    auto keys = ReadText(folder / std::string(assets::trust::KeysStatementFileName));
    auto release = ReadText(folder / assets::trust::ReleaseStatementFileName(package, version));
    // When neither file can be read, the keys statement's error is the one returned.
    if (!keys || !release)
        return Checked::Fail(keys ? release.Error() : keys.Error());
    // The current time makes the outcome depend on the day: an output that passes now can fail
    // later, unchanged, once a statement has expired.
    assets::trust::Freshness freshness{{}, std::time(nullptr)};
    auto trusted = assets::trust::CheckStatements(root, keys.Value(), release.Value(), package, version,
                                                  resourceVersion, freshness);
    if (!trusted)
        return Checked::Fail(fmt::format("{}: {}", folder.string(), trusted.Error()));
    // This compares the same text that VerifyPackage parsed, which ties the sizes and hashes used
    // for the bundles and patches to the signed release.
    if (auto matches = assets::trust::CheckManifest(
            trusted->Release, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
        !matches)
        return Checked::Fail(fmt::format("{}: {}", folder.string(), matches.Error()));
    return trusted;
}

// Every module a list names must be in the package, signed, and the module the release names there; named
// once in all the lists, and not the bytes of another listed module (the launcher loads the same bytes once,
// so a second name for them would fail every start).
base::Status VerifyModuleLists(const fs::path& folder, const PackageEntries& entries,
                               const assets::trust::ReleaseStatement& release) {
    // Both maps outlive the loop over the lists, so a repeat is found across lists as well as
    // within one. If AOTDLLList and HotUpdateDLLList both name Game.dll, the second emplace fails
    // and the error names both lists.
    std::map<std::string, std::string, std::less<>> listedIn;
    std::map<std::string, std::string, std::less<>> locationOfBytes;
    for (const auto& [list, text] : entries.lists) {
        // The array and the strings taken from it live in the parser's memory, so the parser has
        // to outlast the loop over the names.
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
                // With a bundle absent, the module may be in that one, so nothing can be said
                // about it and the remaining checks are passed over for this name.
                if (!entries.whole)
                    continue;
                return base::Status::Fail(fmt::format("{}: module list {} names {}, which the package lacks",
                                                      folder.string(), list, name));
            }
            // Finding the signature's entry is enough here, as VerifySignatures has already
            // checked each signature in the bundles it read and would have ended the run on a
            // mismatch.
            if (!entries.hashes.contains(std::string(name) + ".sig"))
                return base::Status::Fail(fmt::format("{}: module list {} names {}, which is not signed",
                                                      folder.string(), list, name));
            // A module with a signature beside it was hashed from its plain bytes, so this
            // compares content, whether or not the entry is compressed in the bundle.
            auto released = release.Modules.find(name);
            if (released == release.Modules.end() || released->second != module->second)
                return base::Status::Fail(
                    fmt::format("{}: module {} is not the module the release statement names there",
                                folder.string(), name));
            if (auto [earlier, first] = listedIn.emplace(std::string(name), list); !first)
                return base::Status::Fail(
                    fmt::format("{}: module {} is listed twice (module lists {} and {})", folder.string(),
                                name, earlier->second, list));
            // emplace leaves an existing entry alone, so on a repeat the iterator leads to the
            // first location with these bytes, which the message needs.
            if (auto [other, first] = locationOfBytes.emplace(module->second, std::string(name)); !first)
                return base::Status::Fail(
                    fmt::format("{}: modules {} and {} are the same bytes under two locations; the launcher "
                                "loads a module's bytes once",
                                folder.string(), other->second, name));
        }
    }
    return {};
}

// A patch has no optional case as a bundle does: VerifyPackage asks for patches only where every
// file must be present. The patch is checked as a file, by size and hash, and is not applied to
// anything.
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

base::Status VerifyPackage(const fs::path& folder, std::string_view package, std::string_view resourceVersion,
                           bool allBundles, const VerifyKeys& keys, std::size_t& checked,
                           const BuildProgress& progress) {
    auto version = ReadText(folder / assets::PackageVersionFileName(package));
    if (!version.Ok())
        return base::Status::Fail(version.Error());
    // The version becomes part of the file names built below, so it must pass as one before the
    // first path is made from it.
    if (auto status = assets::CheckFileName("package version", version.Value()); !status.Ok())
        return base::Status::Fail(fmt::format("{}: {}", folder.string(), status.Error()));
    fs::path manifestPath = folder / assets::ManifestFileName(package, version.Value());
    auto json = ReadText(manifestPath);
    auto hash = ReadText(folder / assets::ManifestHashFileName(package, version.Value()));
    if (!json.Ok() || !hash.Ok())
        return base::Status::Fail(json.Ok() ? hash.Error() : json.Error());
    // The hash file must hold the hex digest and nothing else: even a line end after it counts as
    // a difference.
    if (assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json->data()), json->size()}) !=
        hash.Value())
        return base::Status::Fail(
            fmt::format("{}: SHA-256 differs from its hash file", manifestPath.string()));
    auto manifest = assets::PackageManifest::Parse(json.Value());
    if (!manifest.Ok())
        return base::Status::Fail(fmt::format("{}: {}", manifestPath.string(), manifest.Error()));
    // This comes before the bundles because it is cheap beside hashing them, and because the
    // manifest's sizes and hashes mean little until the signed release vouches for its text.
    auto release = VerifyRelease(folder, package, version.Value(), resourceVersion, json.Value(), keys.root);
    if (!release)
        return base::Status::Fail(release.Error());
    // CheckLaunchLimits below takes the two statements as text, not as the parsed release.
    auto keysText = ReadText(folder / std::string(assets::trust::KeysStatementFileName));
    auto releaseText = ReadText(folder / assets::trust::ReleaseStatementFileName(package, version.Value()));
    // The five are the package version file, the manifest, its hash file, the keys statement and
    // the release statement. Bundles and patches add one each as they pass.
    checked += 5;
    PackageEntries entries;
    for (const auto& bundle : manifest->Bundles)
        if (auto status =
                VerifyBundle(folder, bundle, allBundles, keys.modulePem, checked, entries, progress);
            !status.Ok())
            return status;
    // The built-in files hold no patches: the launcher fetches them from the server only.
    for (const auto& patch : allBundles ? manifest->Patches : std::vector<assets::PatchInfo>())
        if (auto status = VerifyPatch(folder, patch, checked); !status.Ok())
            return status;
    // This has to wait for the bundles, since the text of the module lists comes out of them.
    ReleaseTexts texts{&manifest.Value(),
                       json.Value(),
                       keysText.Value(),
                       releaseText.Value(),
                       {entries.lists.begin(), entries.lists.end()}};
    if (auto readable = CheckLaunchLimits(texts); !readable.Ok())
        return base::Status::Fail(fmt::format("{}: {}", folder.string(), readable.Error()));
    // The lists are judged last because a module they name may lie in any of the bundles, so all
    // of them must have been walked first.
    return VerifyModuleLists(folder, entries, release->Release);
}

// directory_iterator promises no order; sorting makes the same output report the same first fault
// on every run. Plain files are left out, and a parent that cannot be opened gives an empty list.
std::vector<fs::path> Folders(const fs::path& parent) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error))
        if (entry.is_directory())
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

base::Status VerifyServer(const fs::path& out, const VerifyKeys& keys, std::size_t& checked,
                          const BuildProgress& progress) {
    for (const auto& platform : Folders(out / "server" / "CDN"))
        for (const auto& package : Folders(platform)) {
            // The tree is platform, package, channel, resource version: when
            // server/CDN/PC/Main/Default/VERSION.txt holds "v2", the package's files are looked
            // for in the folder v2 beside it.
            fs::path channel = package / std::string(Channel);
            auto resource = ReadText(channel / "VERSION.txt");
            if (!resource.Ok())
                return base::Status::Fail(resource.Error());
            auto forced = ReadText(channel / "FORCE_UPDATE_VERSION.txt");
            if (!forced.Ok())
                return base::Status::Fail(
                    fmt::format("{}: missing", (channel / "FORCE_UPDATE_VERSION.txt").string()));
            for (const auto& [file, text] : {std::pair{"VERSION.txt", resource.Value()},
                                             std::pair{"FORCE_UPDATE_VERSION.txt", forced.Value()}})
                if (auto readable = CheckSmallFileLimit(file, text); !readable.Ok())
                    return base::Status::Fail(fmt::format("{}: {}", channel.string(), readable.Error()));
            // The text is about to become a folder name in a path, so it is checked before
            // VerifyPackage gets that path.
            if (auto status = assets::CheckFileName("resource version", resource.Value()); !status.Ok())
                return base::Status::Fail(
                    fmt::format("{}: {}", (channel / "VERSION.txt").string(), status.Error()));
            // Counts the channel's two version files; VerifyPackage adds the files of the folder
            // they lead to.
            checked += 2;
            std::string name = package.filename().string();
            // Only the folder that VERSION.txt names is checked. Folders of other resource
            // versions beside it are not opened.
            if (auto status = VerifyPackage(channel / resource.Value(), name, resource.Value(), true, keys,
                                            checked, progress);
                !status.Ok())
                return status;
        }
    return {};
}

} // namespace

base::Status VerifyContent(const fs::path& out, const VerifyKeys& keys, std::size_t& checked,
                           const BuildProgress& progress) {
    // The count starts afresh whatever the caller passed in. After a failure it holds the files
    // that had passed by then.
    checked = 0;
    // Folders gives an empty list for a folder that is not there, so without this test a wrong
    // path would have nothing to check and would pass.
    if (!fs::is_directory(out / "server" / "CDN") || !fs::is_directory(BuiltinRoot(out)))
        return base::Status::Fail(fmt::format("{} is not the output of zorvik-content build", out.string()));
    if (auto status = VerifyServer(out, keys, checked, progress); !status.Ok())
        return status;
    fs::path builtin = BuiltinRoot(out);
    // One VERSION.txt serves all the built-in packages, whereas on the server each package's
    // channel has its own.
    auto resource = ReadText(builtin / "VERSION.txt");
    if (!resource)
        return base::Status::Fail(fmt::format("{}: missing", (builtin / "VERSION.txt").string()));
    ++checked;
    // The false lets bundles be absent, as the built-in files may hold just some of them. Those
    // that are there go through the same size, hash and signature checks as on the server.
    for (const auto& package : Folders(builtin / std::string(assets::AssetSystem::BuiltinFolderName())))
        if (auto status = VerifyPackage(package, package.filename().string(), resource.Value(), false, keys,
                                        checked, progress);
            !status.Ok())
            return status;
    return {};
}

} // namespace zorvik::content
