#include "runtime/assets/download/Downloader.h"

#include "runtime/assets/download/TransferLoop.h"
#include "runtime/engine/Engine.h"

#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace assets::download {

std::shared_ptr<Downloader> Downloader::Create(std::vector<DownloadFile> files, DownloaderOptions options) {
    return std::shared_ptr<Downloader>(new Downloader(std::move(files), std::move(options)));
}

Downloader::Downloader(std::vector<DownloadFile> files, DownloaderOptions options)
    : _files(WithoutRepeats(std::move(files))), _options(std::move(options)), _ledger(Sizes(_files)) {
    _reported = _ledger.Read();
}

Downloader::~Downloader() {
    if (_systemId != 0 && engine::Engine::Exists())
        engine::Engine::Get().RemoveSystem(_systemId);
}

std::vector<DownloadFile> Downloader::WithoutRepeats(std::vector<DownloadFile> files) {
    // Two transfers into one temporary file would write into each other, even into the renamed result.
    std::unordered_set<std::string> seen;
    std::erase_if(files, [&](const DownloadFile& file) { return !seen.insert(file.name).second; });
    return files;
}

std::vector<std::int64_t> Downloader::Sizes(const std::vector<DownloadFile>& files) {
    std::vector<std::int64_t> sizes;
    sizes.reserve(files.size());
    // A negative size is refused when its file's turn comes; it must not shrink the total meanwhile.
    for (const auto& file : files)
        sizes.push_back(std::max<std::int64_t>(file.size, 0));
    return sizes;
}

void Downloader::Begin() {
    if (_status != DownloadStatus::NotStarted)
        throw std::logic_error("a downloader begins once");
    if (_files.empty()) {
        _status = DownloadStatus::Succeeded;
        return;
    }
    _status = DownloadStatus::Running;
    _loop = std::make_unique<TransferLoop>(std::move(_files), _options, _ledger);
    _loop->Start();
    std::weak_ptr<Downloader> weak = weak_from_this();
    _systemId = engine::Engine::Get().AddSystem(engine::Engine::Phase::Update, [weak] {
        if (auto self = weak.lock())
            self->Pump();
    });
}

tasks::detail::WaitAwaiter Downloader::WaitForCompletion(tasks::CancellationToken token) {
    return tasks::WaitUntil([self = shared_from_this()] { return self->IsDone(); }, std::move(token));
}

void Downloader::Pump() {
    if (_status != DownloadStatus::Running)
        return;
    // Read before the progress, so that the last report of a finished download is complete.
    bool finished = _loop->Finished();
    DownloadProgress progress = _ledger.Read();
    if (progress != _reported) {
        _reported = progress;
        if (_progressHook)
            _progressHook(progress.totalCount, progress.doneCount, progress.totalBytes, progress.doneBytes);
    }
    if (finished)
        Finish();
}

void Downloader::Finish() {
    if (_systemId != 0)
        engine::Engine::Get().RemoveSystem(std::exchange(_systemId, 0));
    auto failure = _loop->FirstFailure();
    _loop.reset();
    _status = failure ? DownloadStatus::Failed : DownloadStatus::Succeeded;
    if (failure && _errorHook)
        _errorHook(failure->fileName, failure->error);
}

} // namespace assets::download
