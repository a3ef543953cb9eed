#include "PatchWriter.h"

#include "ChangedBytes.h"
#include "ContentLayout.h"
#include "PlainBundleFile.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/AtomicFile.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/PlainPatch.h"
#include "runtime/assets/download/PatchApplier.h"
#include "runtime/assets/download/Sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <map>
#include <set>
#include <sys/mman.h>
#include <unistd.h>

namespace zorvik::content {

namespace {

namespace fs = std::filesystem;

// Folder is the remote root the manifest was found in, and the place where its bundle files are
// looked up.
struct EarlierVersion {
    fs::file_time_type Written;
    fs::path Folder;
    assets::PackageManifest Manifest;
};

// The package's manifests in every remote root of the channel, newest first, one per version.
std::vector<EarlierVersion> EarlierVersions(const PatchPlan& plan) {
    std::vector<EarlierVersion> found;
    std::error_code error;
    std::string prefix = plan.Package + "_";
    for (const auto& root : fs::directory_iterator(plan.Channel, error)) {
        if (!root.is_directory(error))
            continue;
        for (const auto& file : fs::directory_iterator(root.path(), error)) {
            std::string name = file.path().filename().string();
            // A coarse filter only: for a package "Main", "Main_Extra_3.json" passes it and is
            // dropped below, because the manifest names another package.
            if (!name.starts_with(prefix) || !name.ends_with(".json") || !file.is_regular_file(error))
                continue;
            auto manifest = assets::PackageManifest::Load(file.path());
            // Manifests that do not load are skipped rather than reported, so an old damaged one
            // does not stop the build.
            if (!manifest.Ok() || manifest->PackageName != plan.Package ||
                manifest->PackageVersion == plan.Version ||
                assets::ManifestFileName(plan.Package, manifest->PackageVersion) != name)
                continue;
            found.push_back({file.last_write_time(error), root.path(), std::move(manifest.Value())});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const EarlierVersion& a, const EarlierVersion& b) { return a.Written > b.Written; });
    std::set<std::string> versions;
    // Inserting fails for a version already seen, and the list is sorted newest first, so the
    // newest copy stays. The set is captured by reference because the algorithm may copy the
    // predicate.
    std::erase_if(found, [&versions](const EarlierVersion& earlier) {
        return !versions.insert(earlier.Manifest.PackageVersion).second;
    });
    // Cut after duplicates are gone, so they take no places. A negative limit counts as 0; cast
    // directly, it would become a huge number.
    if (found.size() > static_cast<std::size_t>(std::max(plan.Versions, 0)))
        found.resize(static_cast<std::size_t>(std::max(plan.Versions, 0)));
    return found;
}

// A file mapped read-only for as long as the object lives.
class MappedFile {
public:
    explicit MappedFile(const fs::path& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        off_t size = ::lseek(fd, 0, SEEK_END);
        // An empty file cannot be mapped, so it leaves the span empty, just as a failed open or
        // mapping does.
        if (size > 0) {
            // The mapping stays valid after the descriptor is closed.
            void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED)
                _bytes = {static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(size)};
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (!_bytes.empty())
            ::munmap(const_cast<std::uint8_t*>(_bytes.data()), _bytes.size());
    }
    // A copy would unmap the same memory twice.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return _bytes; }

private:
    std::span<const std::uint8_t> _bytes;
};

// Describes the patch file itself, not the bundle it produces.
struct Made {
    std::uint64_t Size = 0;
    std::string Sha256;
};

// A patch larger than this many times what the build may list is not made: an estimate from the changed
// bytes that far above the limit does not come under it.
constexpr std::uint64_t EstimateMargin = 2;
// Plain patches of bundles up to this size (old and new plain bytes together) are made at level 19; larger
// ones at level 12 with long-distance matching, which makes them some 1.4 times larger in a fortieth of the
// time (docs/download.md).
constexpr std::uint64_t ThoroughPatchBytes = 1 << 20;

bool WorthTrying(std::uint64_t estimate, std::uint64_t newSize) {
    return assets::download::PatchLimits::WorthIt(estimate / EstimateMargin, newSize);
}

// The patch file at `path`: kept when there, else made by `make` and written when worth it.
template <typename Make>
base::Result<std::optional<Made>> KeptOrMade(const fs::path& path, std::uint64_t newSize, Make make) {
    using Result = base::Result<std::optional<Made>>;
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        auto hash = assets::download::Sha256HexOfFile(path);
        if (!hash.Ok())
            return Result::Fail(hash.Error());
        return std::optional(Made{fs::file_size(path, error), hash.Value()});
    }
    base::Result<std::optional<std::vector<std::uint8_t>>> patch = make();
    if (!patch.Ok())
        return Result::Fail(patch.Error());
    if (!*patch || !assets::download::PatchLimits::WorthIt((*patch)->size(), newSize))
        return std::optional<Made>();
    if (auto status = assets::WriteFileAtomically(path, **patch, assets::FlushPolicy::RenameOnly);
        !status.Ok())
        return Result::Fail(status.Error());
    return std::optional(Made{(*patch)->size(), assets::download::Sha256Hex(**patch)});
}

using MadePatch = base::Result<std::optional<std::vector<std::uint8_t>>>;

// The patch from `old` to `bundle` as stored, unless the changed bytes say it cannot be worth it.
MadePatch StoredPatch(const fs::path& old, const NewBundle& bundle) {
    MappedFile oldFile(old);
    if (oldFile.Bytes().empty())
        return MadePatch::Fail(fmt::format("cannot read {}: {}", old.string(), std::strerror(errno)));
    MappedFile newFile(bundle.File);
    if (newFile.Bytes().size() != bundle.Size)
        return MadePatch::Fail(fmt::format("cannot read {}: {}", bundle.File.string(), std::strerror(errno)));
    // Compressed bytes do not shrink in a patch; plain ones shrink some four times.
    std::uint64_t changed = ChangedBytes(oldFile.Bytes(), newFile.Bytes());
    bool compressed = bundle.Compression.Kind == assets::BundleCompression::Method::Zstd;
    if (!WorthTrying(compressed ? changed : changed / 4, bundle.Size))
        return std::optional<std::vector<std::uint8_t>>();
    return std::optional(assets::download::MakePatch(oldFile.Bytes(), newFile.Bytes()));
}

// A zstd frame of a bundle: where it stands in the bundle's bytes, and a digest of it.
struct StoredFrame {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::string Sha256;
};

// A bundle file read as its bundle: its table and its plain entries one after another; of its stored bytes
// only the table and each zstd frame's place and digest are kept.
struct OpenedBundle {
    std::vector<std::uint8_t> TableBytes;
    assets::BundleTable Table;
    // Per entry of the table; empty for an uncompressed one.
    std::vector<std::vector<StoredFrame>> Frames;
    std::optional<assets::BundleArchive> Archive;

    [[nodiscard]] std::span<const std::uint8_t> Plain() const {
        if (Table.Items.empty())
            return {};
        std::uint64_t size = 0;
        for (const auto& item : Table.Items)
            size += item.Entry.Size;
        const auto& entries = Archive->Entries();
        return {Archive->Bytes(entries.front()).data(), static_cast<std::size_t>(size)};
    }
};

base::Result<OpenedBundle> OpenBundle(const fs::path& path, assets::BundleStorage storage) {
    using Opened = base::Result<OpenedBundle>;
    auto file = PlainBundleFile::Open(path, storage);
    if (!file.Ok())
        return Opened::Fail(file.Error());
    assets::BundleBytes bytes((*file)->Size());
    if (auto status = (*file)->Read(0, bytes); !status.Ok())
        return Opened::Fail(status.Error());
    auto table = assets::ReadBundleTable(bytes, bytes.size());
    if (!table.Ok())
        return Opened::Fail(fmt::format("{}: {}", path.string(), table.Error()));
    OpenedBundle bundle;
    bundle.Table = std::move(table.Value());
    std::uint64_t body = 0;
    for (const auto& item : bundle.Table.Items) {
        body += item.StoredSize;
        auto& frames = bundle.Frames.emplace_back();
        if (!item.Zstd)
            continue;
        for (auto frame : assets::SplitFrames(std::span(bytes).subspan(item.StoredOffset, item.StoredSize)))
            frames.push_back({static_cast<std::uint64_t>(frame.data() - bytes.data()), frame.size(),
                              assets::download::Sha256Hex(frame)});
    }
    bundle.TableBytes.assign(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(body));
    // The stored bytes go into the archive, which keeps them only when it has nothing to decompress.
    auto archive = assets::BundleArchive::Parse(std::move(bytes));
    if (!archive.Ok())
        return Opened::Fail(fmt::format("{}: {}", path.string(), archive.Error()));
    bundle.Archive = std::move(archive.Value());
    return bundle;
}

std::uint8_t XorOf(assets::BundleStorage storage) {
    bool xored = storage == assets::BundleStorage::Stream || storage == assets::BundleStorage::Memory;
    return xored ? zorvik::BundleKey : 0;
}

// The frames of the new bundle's zstd entries that the old bundle holds byte for byte (by their SHA-256), in
// the same entry (by location) at the same place: the launcher copies them instead of encoding them again.
std::vector<assets::PlainPatchHead::ReusedFrame> ReusedFrames(const OpenedBundle& old,
                                                              const OpenedBundle& updated) {
    std::vector<assets::PlainPatchHead::ReusedFrame> reused;
    for (std::uint32_t entry = 0; entry < updated.Table.Items.size(); ++entry) {
        const auto& item = updated.Table.Items[entry];
        auto before =
            std::find_if(old.Table.Items.begin(), old.Table.Items.end(), [&item](const auto& candidate) {
                return candidate.Entry.Location == item.Entry.Location && candidate.Zstd;
            });
        if (!item.Zstd || before == old.Table.Items.end())
            continue;
        const auto& oldFrames = old.Frames[static_cast<std::size_t>(before - old.Table.Items.begin())];
        const auto& newFrames = updated.Frames[entry];
        for (std::uint32_t frame = 0; frame < std::min(oldFrames.size(), newFrames.size()); ++frame)
            if (oldFrames[frame].Size == newFrames[frame].Size &&
                oldFrames[frame].Sha256 == newFrames[frame].Sha256)
                reused.push_back({entry, frame, oldFrames[frame].Offset, oldFrames[frame].Size});
    }
    return reused;
}

} // namespace

base::Result<std::optional<std::vector<std::uint8_t>>>
MakePlainPatch(const fs::path& oldPath, assets::BundleStorage oldStorage, const NewBundle& bundle) {
    using MadePatch = base::Result<std::optional<std::vector<std::uint8_t>>>;
    auto old = OpenBundle(oldPath, oldStorage);
    auto updated = OpenBundle(bundle.File, bundle.Storage);
    if (!old.Ok() || !updated.Ok())
        return MadePatch::Fail(old.Ok() ? updated.Error() : old.Error());
    std::span<const std::uint8_t> oldPlain = old->Plain();
    std::span<const std::uint8_t> newPlain = updated->Plain();
    bool compressed = std::ranges::any_of(updated->Table.Items, [](const auto& item) { return item.Zstd; });
    if (!compressed || !assets::download::PatchLimits::CanPatch(oldPlain.size(), newPlain.size()))
        return std::optional<std::vector<std::uint8_t>>();
    // The patch's bytes compress about as the bundle's entries do.
    std::uint64_t changed = ChangedBytes(oldPlain, newPlain);
    std::uint64_t estimate = changed / 1024 * (bundle.Size * 1024 / newPlain.size());
    if (!WorthTrying(estimate, bundle.Size))
        return std::optional<std::vector<std::uint8_t>>();
    assets::PlainPatchHead head;
    head.OldSkip = oldStorage == assets::BundleStorage::Offset ? OffsetHeaderSize : 0;
    head.OldXor = XorOf(oldStorage);
    if (bundle.Storage == assets::BundleStorage::Offset) {
        head.NewHeader.assign(OffsetHeaderSize, 0);
        std::memcpy(head.NewHeader.data(), "ZVOFFSET", 8);
    }
    head.NewXor = XorOf(bundle.Storage);
    head.Codec = {bundle.Compression.Level, assets::EntryCodec::DefaultFrameSize};
    head.Table = updated->TableBytes;
    head.Reused = ReusedFrames(old.Value(), updated.Value());
    bool thorough = oldPlain.size() + newPlain.size() <= ThoroughPatchBytes;
    std::vector<std::uint8_t> patch = assets::EncodePlainPatchHead(head);
    std::vector<std::uint8_t> frame = assets::download::MakePatch(
        oldPlain, newPlain,
        thorough ? assets::download::PatchEffort{19, false} : assets::download::PatchEffort{12, true});
    patch.insert(patch.end(), frame.begin(), frame.end());
    return std::optional(std::move(patch));
}

base::Result<std::vector<WrittenPatch>> WritePatches(const PatchPlan& plan,
                                                     const std::vector<NewBundle>& bundles) {
    using Patches = base::Result<std::vector<WrittenPatch>>;
    std::vector<EarlierVersion> earlier = EarlierVersions(plan);
    std::vector<WrittenPatch> patches;
    std::error_code error;
    if (!earlier.empty())
        fs::create_directories(plan.RemoteRoot, error);
    for (std::uint32_t i = 0; i < bundles.size(); ++i) {
        const NewBundle& bundle = bundles[i];
        std::set<std::string_view> from;
        for (const EarlierVersion& version : earlier) {
            const assets::BundleInfo* old = version.Manifest.FindBundle(bundle.Name);
            fs::path oldPath = version.Folder / std::string(old ? old->FileName : "");
            if (!old || old->Sha256 == bundle.Sha256 || from.contains(old->Sha256) ||
                !assets::download::PatchLimits::CanPatch(old->Size, bundle.Size) ||
                fs::file_size(oldPath, error) != old->Size)
                continue;
            from.insert(old->Sha256);
            std::string stored = fmt::format("{}_{}.patch", old->Sha256, bundle.Sha256);
            auto made = KeptOrMade(plan.RemoteRoot / stored, bundle.Size,
                                   [&] { return StoredPatch(oldPath, bundle); });
            if (!made.Ok())
                return Patches::Fail(made.Error());
            if (*made)
                patches.push_back(
                    {i, std::string(old->Sha256), stored, (*made)->Size, (*made)->Sha256, false});
            if (bundle.Compression.Kind != assets::BundleCompression::Method::Zstd)
                continue;
            std::string plain = fmt::format("{}_{}.plain.patch", old->Sha256, bundle.Sha256);
            made = KeptOrMade(plan.RemoteRoot / plain, bundle.Size,
                              [&] { return MakePlainPatch(oldPath, old->Storage, bundle); });
            if (!made.Ok())
                return Patches::Fail(made.Error());
            if (*made)
                patches.push_back({i, std::string(old->Sha256), plain, (*made)->Size, (*made)->Sha256, true});
        }
    }
    return patches;
}

} // namespace zorvik::content
