#pragma once

#include "runtime/assets/remote/ClearUnusedCacheFilesOperation.h"
#include "runtime/assets/remote/ResourceDownloaderOperation.h"
#include "runtime/assets/remote/UpdatePackageManifestOperation.h"
#include "runtime/assets/remote/UpdatePackageVersionOperation.h"

#include <memory>
#include <string>

namespace zorvik::assets {

class ResourcePackage;

// The package's side that talks to its remote roots. Each operation is started on the asset system's pump.

// The package version published on the content server now.
[[nodiscard]] std::shared_ptr<UpdatePackageVersionOperation>
UpdatePackageVersionAsync(ResourcePackage& package, bool appendTimeTicks = true, int timeoutSeconds = 60);
// Makes the manifest of `packageVersion` active; with `autoSaveVersion` the version is saved on success.
[[nodiscard]] std::shared_ptr<UpdatePackageManifestOperation>
UpdatePackageManifestAsync(ResourcePackage& package, std::string packageVersion, bool autoSaveVersion = true,
                           int timeoutSeconds = 60);
// A downloader of every bundle of the active manifest that is neither cached nor built in.
[[nodiscard]] std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(ResourcePackage& package,
                                                                                    int downloadingMaxNumber,
                                                                                    int failedTryAgain,
                                                                                    int timeoutSeconds);
// Removes the cached files the active manifest no longer names.
[[nodiscard]] std::shared_ptr<ClearUnusedCacheFilesOperation>
ClearUnusedCacheFilesAsync(ResourcePackage& package);

} // namespace zorvik::assets
