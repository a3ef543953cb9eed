/*
 * Creates a package's remote operations and returns each as a shared pointer the caller can watch.
 * The version, manifest and clearing operations pass through Started, which hands them to the
 * asset system first; the downloader comes from its own factory instead. Nothing here waits for a
 * result or checks the package's state.
 */
#include "runtime/assets/remote/PackageRemote.h"

#include "runtime/assets/AssetSystem.h"

namespace zorvik::assets {

namespace {

template <typename Operation> std::shared_ptr<Operation> Started(std::shared_ptr<Operation> operation) {
    // Passed without a move, since the same pointer is returned below.
    AssetSystem::StartOperation(operation);
    return operation;
}

} // namespace

std::shared_ptr<UpdatePackageVersionOperation>
UpdatePackageVersionAsync(ResourcePackage& package, bool appendTimeTicks, int timeoutSeconds) {
    return Started(std::make_shared<UpdatePackageVersionOperation>(package, appendTimeTicks, timeoutSeconds));
}

std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(ResourcePackage& package,
                                                                           std::string packageVersion,
                                                                           bool autoSaveVersion,
                                                                           int timeoutSeconds) {
    return Started(std::make_shared<UpdatePackageManifestOperation>(package, std::move(packageVersion),
                                                                    autoSaveVersion, timeoutSeconds));
}

std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(ResourcePackage& package,
                                                                      int downloadingMaxNumber,
                                                                      int failedTryAgain,
                                                                      int timeoutSeconds) {
    return ResourceDownloaderOperation::Create(package, downloadingMaxNumber, failedTryAgain, timeoutSeconds);
}

// A missing active manifest or cache lock is not reported here: the operation fails when its Work
// first runs. It keeps a reference to the package, which must outlive it.
std::shared_ptr<ClearUnusedCacheFilesOperation> ClearUnusedCacheFilesAsync(ResourcePackage& package) {
    return Started(std::make_shared<ClearUnusedCacheFilesOperation>(package));
}

} // namespace zorvik::assets
