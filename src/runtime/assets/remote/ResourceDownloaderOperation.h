#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/download/Downloader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorvik::assets {

class ResourcePackage;

// Downloads every bundle of a package's active manifest that is neither cached nor built in, into the
// package's cache. The count and byte total are fixed when it is created; the hooks are called on the main
// thread in the update phase. Main thread only.
class ResourceDownloaderOperation {
public:
    using ProgressCallback = download::Downloader::ProgressHook;
    using ErrorCallback = download::Downloader::ErrorHook;

    // Returns at once; nothing is fetched before BeginDownload.
    [[nodiscard]] static std::shared_ptr<ResourceDownloaderOperation>
    Create(ResourcePackage& package, int downloadingMaxNumber, int failedTryAgain, int timeoutSeconds);

    [[nodiscard]] std::int32_t TotalDownloadCount() const { return _downloader->TotalDownloadCount(); }
    [[nodiscard]] std::int64_t TotalDownloadBytes() const { return _downloader->TotalDownloadBytes(); }

    // Assigning replaces the hook set before.
    void SetDownloadProgressCallback(ProgressCallback callback);
    void SetDownloadErrorCallback(ErrorCallback callback);

    // Opens the connections the download will use, so that BeginDownload finds them ready; nothing is
    // fetched into the cache before BeginDownload.
    void Preconnect() { _downloader->Preconnect(); }
    // Starts the transfers; a downloader begins once.
    void BeginDownload();
    [[nodiscard]] bool IsDone() const { return _downloader->IsDone(); }
    // None before BeginDownload, Processing while it runs, then Succeed or Failed.
    [[nodiscard]] EOperationStatus Status() const;
    // Resumes in the update phase of the frame in which the download ended.
    [[nodiscard]] tasks::detail::WaitAwaiter operator co_await() { return _downloader->WaitForCompletion(); }

private:
    explicit ResourceDownloaderOperation(std::shared_ptr<download::Downloader> downloader)
        : _downloader(std::move(downloader)) {}

    std::shared_ptr<download::Downloader> _downloader;
};

} // namespace zorvik::assets
