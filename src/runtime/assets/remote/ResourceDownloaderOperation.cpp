#include "runtime/assets/remote/ResourceDownloaderOperation.h"

#include "runtime/assets/PlainPatchSink.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/download/PatchApplier.h"
#include "runtime/web/UrlEncoding.h"

#include <fmt/format.h>
#include <stdexcept>

namespace zorvik::assets {

namespace {

// Whether this launcher encodes the bundle's entries as the build did, so that a patch over their plain bytes
// makes the very file the manifest lists.
bool SameCodec(const BundleInfo& bundle) {
    return !bundle.Codec.Zstd.empty() && bundle.Codec.Zstd == EntryCodec::ZstdVersion() &&
           EntryCodec{bundle.Codec.Level, bundle.Codec.FrameSize}.Valid();
}

// The old file a patch applies to: the cached bundle file of that hash, else the built-in one (which carries
// the bundle's name and the hash in its file name); empty when neither is there.
std::filesystem::path OldFileOf(ResourcePackage& package, const BundleInfo& bundle, const PatchInfo& patch,
                                const std::map<std::string, std::filesystem::path, std::less<>>& cached) {
    if (auto found = cached.find(patch.From); found != cached.end())
        return found->second;
    std::string name = fmt::format("{}_{}.bundle", bundle.Name, patch.From);
    IQueryServices* query = package.QueryServices();
    if (query && query->QueryBuiltinAssets(fmt::format("{}/{}", package.PackageName(), name)))
        return package.BuiltinFolder() / name;
    return {};
}

// The smallest listed patch that applies to a file in the cache or among the built-in files, that this
// launcher can apply and that is worth fetching.
std::optional<download::DownloadPatch>
SmallestPatch(ResourcePackage& package, const PackageManifest& manifest, const BundleInfo& bundle,
              const std::map<std::string, std::filesystem::path, std::less<>>& cached) {
    const PatchInfo* best = nullptr;
    std::filesystem::path old;
    for (const PatchInfo& patch : manifest.PatchesOf(bundle)) {
        if ((patch.Plain && !SameCodec(bundle)) || !download::PatchLimits::WorthIt(patch.Size, bundle.Size) ||
            (best && best->Size <= patch.Size))
            continue;
        std::filesystem::path found = OldFileOf(package, bundle, patch, cached);
        if (found.empty())
            continue;
        best = &patch;
        old = std::move(found);
    }
    if (!best)
        return std::nullopt;
    return download::DownloadPatch{
        fmt::format("{}/{}", package.DefaultHostServer(), web::EncodeUrlPath(best->FileName)),
        std::string(best->FileName),
        static_cast<std::int64_t>(best->Size),
        std::string(best->Sha256),
        old,
        std::string(best->From),
        best->Plain};
}

} // namespace

std::shared_ptr<ResourceDownloaderOperation> ResourceDownloaderOperation::Create(ResourcePackage& package,
                                                                                 int downloadingMaxNumber,
                                                                                 int failedTryAgain,
                                                                                 int timeoutSeconds) {
    std::vector<download::DownloadFile> files;
    if (const PackageManifest* manifest = package.ActiveManifest()) {
        auto cached = package.Cache().BundlesByHash();
        for (const BundleInfo& bundle : manifest->Bundles)
            if (package.LocateBundle(bundle).From == BundleLocation::Source::Missing) {
                files.push_back(
                    {fmt::format("{}/{}", package.DefaultHostServer(), web::EncodeUrlPath(bundle.FileName)),
                     std::string(bundle.FileName), static_cast<std::int64_t>(bundle.Size),
                     std::string(bundle.Sha256)});
                files.back().patch = SmallestPatch(package, *manifest, bundle, cached);
            }
    }
    // The downloader continues and removes the partial files in the cache: only the one process that may
    // write into the cache may do that.
    if (!files.empty() && !package.HoldsCacheLock())
        throw std::logic_error("a downloader needs the package's cache lock (host mode's initialization)");
    download::DownloaderOptions options;
    options.cacheDir = package.Cache().BundlesFolder();
    options.maxConcurrent = downloadingMaxNumber;
    options.retries = failedTryAgain;
    options.stallTimeoutSeconds = timeoutSeconds;
    options.plainPatchSink = MakePlainPatchSink;
    return std::shared_ptr<ResourceDownloaderOperation>(
        new ResourceDownloaderOperation(download::Downloader::Create(std::move(files), std::move(options))));
}

void ResourceDownloaderOperation::SetDownloadProgressCallback(ProgressCallback callback) {
    _downloader->SetProgressHook(std::move(callback));
}

void ResourceDownloaderOperation::SetDownloadErrorCallback(ErrorCallback callback) {
    _downloader->SetErrorHook(std::move(callback));
}

void ResourceDownloaderOperation::BeginDownload() {
    _downloader->Begin();
}

EOperationStatus ResourceDownloaderOperation::Status() const {
    switch (_downloader->Status()) {
    case download::DownloadStatus::NotStarted:
        return EOperationStatus::None;
    case download::DownloadStatus::Running:
        return EOperationStatus::Processing;
    case download::DownloadStatus::Succeeded:
        return EOperationStatus::Succeed;
    case download::DownloadStatus::Failed:
        return EOperationStatus::Failed;
    }
    // Reached only for a value outside the four cases above; it reads as not started.
    return EOperationStatus::None;
}

} // namespace zorvik::assets
