#include "runtime/assets/download/Downloader.h"

#include "runtime/assets/download/Preconnector.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/download/TransferLoop.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace zorvik::assets::download {

std::shared_ptr<Downloader> Downloader::Create(std::vector<DownloadFile> files, DownloaderOptions options) {
    return std::shared_ptr<Downloader>(new Downloader(std::move(files), std::move(options)));
}

Downloader::Downloader(std::vector<DownloadFile> files, DownloaderOptions options)
    : _files(WithoutRepeats(std::move(files), options)), _options(std::move(options)),
      _ledger(Sizes(_files)) {
    _reported = _ledger.Read();
}

// The pump removes itself once the downloader is gone: by then the engine that runs it may be another one,
// where the same id names someone else's system.
Downloader::~Downloader() = default;

std::vector<DownloadFile> Downloader::WithoutRepeats(std::vector<DownloadFile> files,
                                                     const DownloaderOptions& options) {
    // Two transfers into one temporary file would write into each other, even into the renamed result.
    std::unordered_set<std::string> seen;
    std::erase_if(files, [&](const DownloadFile& file) { return !seen.insert(file.name).second; });
    // A patch that cannot be checked, or applied, is not tried; the file is fetched whole.
    for (auto& file : files)
        if (file.patch && (file.patch->size < 0 || !IsSha256Hex(file.patch->sha256) ||
                           (file.patch->plain && !options.plainPatchSink)))
            file.patch.reset();
    return files;
}

std::vector<std::int64_t> Downloader::Sizes(const std::vector<DownloadFile>& files) {
    std::vector<std::int64_t> sizes;
    sizes.reserve(files.size());
    // A negative size is refused when its file's turn comes; it must not shrink the total meanwhile.
    for (const auto& file : files)
        sizes.push_back(std::max<std::int64_t>(file.TransferSize(), 0));
    return sizes;
}

void Downloader::Preconnect() {
    if (_status != DownloadStatus::NotStarted || _beginFailed || _preconnector)
        return;
    // As many requests as transfers will start at once, each to the URL its transfer fetches first, so that
    // libcurl opens the connections (and shares them over HTTP/2) as it would for the transfers.
    std::vector<std::string> urls;
    int transfers = TransferLoop::ConcurrentTransfers(_options);
    for (const auto& file : _files) {
        if (static_cast<int>(urls.size()) >= transfers)
            break;
        urls.push_back(file.patch ? file.patch->url : file.url);
    }
    if (urls.empty() || _options.streamsPerConnection < 1)
        return;
    try {
        _preconnector = std::make_unique<Preconnector>(urls, _options.streamsPerConnection, transfers);
    } catch (const std::runtime_error&) {
        // Nothing lost: Begin connects as it would have, and reports what the machine could not give.
    }
}

int Downloader::PreconnectsAnswered() const {
    return _preconnector ? _preconnector->Answered() : 0;
}

void Downloader::Begin() {
    // A Begin that failed stays a failure: asked again, the downloader must not report an empty success.
    if (_beginFailed)
        return;
    if (_status != DownloadStatus::NotStarted)
        throw std::logic_error("a downloader begins once");
    if (_files.empty()) {
        _status = DownloadStatus::Succeeded;
        return;
    }
    engine::Engine& engine = engine::Engine::Get();
    try {
        _loop = std::make_unique<TransferLoop>(_files, _options, _ledger);
        void* connections = nullptr;
        if (_preconnector) {
            if (base::Log::Enabled(base::Level::Debug))
                base::Log::Debug(
                    fmt::format("Connections opened ahead of the download: {} of {} requests answered",
                                _preconnector->Answered(), _preconnector->Requests()));
            connections = _preconnector->TakeConnections();
        }
        _loop->Start(connections);
    } catch (const std::logic_error&) {
        FailBegin();
        throw;
    } catch (const std::exception& error) {
        // The machine could not give what the transfers need (libcurl, threads, memory): reported as the
        // download's failure, through the same hook as a file that failed.
        FailBegin();
        if (_errorHook)
            _errorHook(_files.front().name, error.what());
        return;
    }
    _status = DownloadStatus::Running;
    _begunAt = _rateReportedAt = std::chrono::steady_clock::now();
    auto id = std::make_shared<int>(0);
    *id = engine.AddSystem(engine::Engine::Phase::Update, [weak = weak_from_this(), id] {
        auto self = weak.lock();
        if (self && self->_status == DownloadStatus::Running)
            self->Pump();
        else
            engine::Engine::Get().RemoveSystem(*id);
    });
}

void Downloader::FailBegin() {
    _loop.reset();
    _preconnector.reset();
    _status = DownloadStatus::Failed;
    _beginFailed = true;
}

tasks::detail::WaitAwaiter Downloader::WaitForCompletion(tasks::CancellationToken token) {
    return tasks::WaitUntil([self = shared_from_this()] { return self->IsDone(); }, std::move(token));
}

void Downloader::Pump() {
    if (_status != DownloadStatus::Running)
        return;
    // Read before the progress, so that the last report of a finished download is complete.
    bool finished = _loop->Finished();
    for (const std::string& notice : _loop->TakeNotices())
        base::Log::Warning(notice);
    DownloadProgress progress = _ledger.Read();
    if (progress != _reported) {
        _reported = progress;
        if (_progressHook)
            _progressHook(progress.totalCount, progress.doneCount, progress.totalBytes, progress.doneBytes);
    }
    if (base::Log::Enabled(base::Level::Debug))
        ReportRate(progress, finished);
    if (finished)
        Finish();
}

void Downloader::ReportRate(const DownloadProgress& progress, bool finished) {
    auto now = std::chrono::steady_clock::now();
    if (!finished && now - _rateReportedAt < std::chrono::seconds(1))
        return;
    auto since = [&](std::chrono::steady_clock::time_point start) {
        return std::max(std::chrono::duration<double>(now - start).count(), 1e-3);
    };
    if (finished) {
        base::Log::Debug(fmt::format("Downloaded {} bytes in {:.1f} s: {:.0f} bytes per second",
                                     progress.doneBytes, since(_begunAt),
                                     static_cast<double>(progress.doneBytes) / since(_begunAt)));
        return;
    }
    base::Log::Debug(fmt::format(
        "Downloading: {} of {} bytes, {:.0f} bytes per second", progress.doneBytes, progress.totalBytes,
        static_cast<double>(progress.doneBytes - _rateReportedBytes) / since(_rateReportedAt)));
    _rateReportedAt = now;
    _rateReportedBytes = progress.doneBytes;
}

void Downloader::Finish() {
    auto failure = _loop->FirstFailure();
    _loop.reset();
    // Its requests may have finished in the loop's transfer set, which is gone now.
    _preconnector.reset();
    _status = failure ? DownloadStatus::Failed : DownloadStatus::Succeeded;
    if (!failure)
        return;
    // The failure box names the file only; the reason (a full disk, a refused answer) goes to the log.
    base::Log::Warning(fmt::format("Downloading {} failed: {}", failure->fileName, failure->error));
    if (_errorHook)
        _errorHook(failure->fileName, failure->error);
}

} // namespace zorvik::assets::download
