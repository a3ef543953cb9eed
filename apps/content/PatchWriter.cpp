#include "PatchWriter.h"

#include "runtime/assets/AtomicFile.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/PackageManifest.h"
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
            if (!name.starts_with(prefix) || !name.ends_with(".json") || !file.is_regular_file(error))
                continue;
            auto manifest = assets::PackageManifest::Load(file.path());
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
    std::erase_if(found, [&versions](const EarlierVersion& earlier) {
        return !versions.insert(earlier.Manifest.PackageVersion).second;
    });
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
        if (size > 0) {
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
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return _bytes; }

private:
    std::span<const std::uint8_t> _bytes;
};

struct Made {
    std::uint64_t Size = 0;
    std::string Sha256;
};

// The patch from `old` to `bundle` in the remote root: kept when there, else made; nothing when not worth it.
base::Result<std::optional<Made>> PatchFile(const fs::path& path, const fs::path& old,
                                            const NewBundle& bundle) {
    using Result = base::Result<std::optional<Made>>;
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        auto hash = assets::download::Sha256HexOfFile(path);
        if (!hash.Ok())
            return Result::Fail(hash.Error());
        return std::optional(Made{fs::file_size(path, error), hash.Value()});
    }
    MappedFile oldFile(old);
    if (oldFile.Bytes().empty())
        return Result::Fail(fmt::format("cannot read {}: {}", old.string(), std::strerror(errno)));
    MappedFile newFile(bundle.File);
    if (newFile.Bytes().size() != bundle.Size)
        return Result::Fail(fmt::format("cannot read {}: {}", bundle.File.string(), std::strerror(errno)));
    std::vector<std::uint8_t> patch = assets::download::MakePatch(oldFile.Bytes(), newFile.Bytes());
    if (!assets::download::PatchLimits::WorthIt(patch.size(), bundle.Size))
        return std::optional<Made>();
    if (auto status = assets::WriteFileAtomically(path, patch, assets::FlushPolicy::RenameOnly); !status.Ok())
        return Result::Fail(status.Error());
    return std::optional(Made{patch.size(), assets::download::Sha256Hex(patch)});
}

} // namespace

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
            std::string name = fmt::format("{}_{}.patch", old->Sha256, bundle.Sha256);
            auto made = PatchFile(plan.RemoteRoot / name, oldPath, bundle);
            if (!made.Ok())
                return Patches::Fail(made.Error());
            if (!*made)
                continue;
            from.insert(old->Sha256);
            patches.push_back({i, std::string(old->Sha256), name, (*made)->Size, (*made)->Sha256});
        }
    }
    return patches;
}

} // namespace zorvik::content
