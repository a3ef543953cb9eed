#pragma once

#include "runtime/assets/download/DownloadFile.h"
#include "runtime/assets/download/ProgressLedger.h"
#include "runtime/tasks/Cancellation.h"
#include "runtime/tasks/Scheduler.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvik::assets::download {

class Preconnector;
class TransferLoop;

// Fetches a fixed list of files into a cache folder: at most maxConcurrent at once, each failed file tried
// again `retries` more times, every file verified (size and SHA-256) before it takes its cache name. Once a
// file has failed for good no further file starts, and the download ends as failed when the transfers under
// way have finished. The transfers and the disk work run on threads of the downloader's own; everything here,
// the hooks included, is main-thread only, and the hooks are called from the engine's update phase.
class Downloader : public std::enable_shared_from_this<Downloader> {
public:
    // Called with (total count, files done, total bytes, bytes done) in a frame in which any of them changed.
    using ProgressHook = std::function<void(std::int32_t, std::int32_t, std::int64_t, std::int64_t)>;
    // Called once, when the download ends as failed, with the first file that failed for good and its last
    // error text.
    using ErrorHook = std::function<void(std::string, std::string)>;

    // Returns at once; the count and byte total are fixed here (a name listed again counts once, with its
    // first entry; a file with a patch counts with the patch's size). Nothing is touched on disk before
    // Begin. A patch that fails in any way gives way to the whole file, logged once, and the total grows by
    // the difference.
    [[nodiscard]] static std::shared_ptr<Downloader> Create(std::vector<DownloadFile> files,
                                                            DownloaderOptions options);
    // Stops what is under way; temporary files stay for a later download to continue.
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    [[nodiscard]] std::int32_t TotalDownloadCount() const { return _ledger.Totals().totalCount; }
    [[nodiscard]] std::int64_t TotalDownloadBytes() const { return _ledger.Totals().totalBytes; }
    [[nodiscard]] DownloadProgress Progress() const { return _ledger.Read(); }

    // Assigning replaces the hook set before.
    void SetProgressHook(ProgressHook hook) { _progressHook = std::move(hook); }
    void SetErrorHook(ErrorHook hook) { _errorHook = std::move(hook); }

    // Opens the connections the transfers will use, while the player decides, so that Begin finds them ready
    // (one request less to wait for at the download's start); nothing is fetched into the cache or touched
    // on disk. Before Begin; once. A downloader that never begins closes them when it goes.
    void Preconnect();
    // How many of the requests that Preconnect sent were answered before Begin, or so far (their connections
    // wait for the transfers).
    [[nodiscard]] int PreconnectsAnswered() const;
    // Starts the transfers and adds the per-frame pump to the engine's update phase (it removes itself in the
    // frame after the download is over or the downloader is gone); needs an engine. A downloader begins once.
    // When the transfers cannot be set up, the download has failed (the error hook says why; options out of
    // range also throw std::invalid_argument), and a later Begin leaves it failed.
    void Begin();
    [[nodiscard]] bool IsDone() const {
        return _status == DownloadStatus::Succeeded || _status == DownloadStatus::Failed;
    }
    [[nodiscard]] DownloadStatus Status() const { return _status; }
    // Resumes in the update phase of the frame in which the download ended (at once when it has).
    [[nodiscard]] tasks::detail::WaitAwaiter WaitForCompletion(tasks::CancellationToken token = {});

    // Reads what the transfers achieved, calls the hooks, and settles the status once they are over. The
    // engine calls it once per frame after Begin; tests may call it directly.
    void Pump();

private:
    Downloader(std::vector<DownloadFile> files, DownloaderOptions options);
    static std::vector<DownloadFile> WithoutRepeats(std::vector<DownloadFile> files,
                                                    const DownloaderOptions& options);
    static std::vector<std::int64_t> Sizes(const std::vector<DownloadFile>& files);
    void Finish();
    void FailBegin();
    // The debug log's transfer rate: once a second and once at the end.
    void ReportRate(const DownloadProgress& progress, bool finished);

    std::vector<DownloadFile> _files;
    DownloaderOptions _options;
    ProgressLedger _ledger;
    // Goes after the loop (declared before it): requests under way at Begin finish in the loop's set.
    std::unique_ptr<Preconnector> _preconnector;
    std::unique_ptr<TransferLoop> _loop;
    DownloadStatus _status = DownloadStatus::NotStarted;
    bool _beginFailed = false;
    DownloadProgress _reported;
    ProgressHook _progressHook;
    ErrorHook _errorHook;
    std::chrono::steady_clock::time_point _begunAt;
    std::chrono::steady_clock::time_point _rateReportedAt;
    std::int64_t _rateReportedBytes = 0;
};

} // namespace zorvik::assets::download
