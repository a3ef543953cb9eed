#pragma once

#include "runtime/assets/download/CacheNames.h"
#include "runtime/assets/download/DownloadFile.h"
#include "runtime/assets/download/FileSink.h"
#include "runtime/assets/download/IoPool.h"
#include "runtime/assets/download/PatchSink.h"
#include "runtime/assets/download/PiecePool.h"
#include "runtime/assets/download/ProgressLedger.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::assets::download {

// The downloader's own thread: one libcurl multi handle (so connections are kept alive and reused, and
// multiplexed where the server speaks HTTP/2) drives up to maxConcurrent transfers, hands the received
// pieces to the disk pool and decides retries. It never calls back into the engine: the main thread reads
// Progress and Finished.
class TransferLoop {
public:
    TransferLoop(std::vector<DownloadFile> files, DownloaderOptions options, ProgressLedger& ledger);
    // Cancels what is under way (temporary files stay for a later resume) and joins.
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    // `connections`: a transfer set from NewTransferSet, with connections opened ahead for these transfers
    // (see Preconnector::TakeConnections), which the loop takes over; null for a new one.
    void Start(void* connections = nullptr);
    // The transfers under way at once at most.
    [[nodiscard]] static int ConcurrentTransfers(const DownloaderOptions& options);

    struct Failure {
        std::string fileName;
        std::string error;
    };
    [[nodiscard]] bool Finished() const { return _finished.load(std::memory_order_acquire); }
    // The first file that failed for good; valid once Finished.
    [[nodiscard]] const std::optional<Failure>& FirstFailure() const { return _failure; }
    // Lines for the log since the last call (a failed patch, once per file). Any thread.
    [[nodiscard]] std::vector<std::string> TakeNotices();

private:
    using Clock = std::chrono::steady_clock;
    struct FileState;
    struct Transfer;

    void Run();
    void Loop();
    void ForgetStaleFiles();
    void StartTransfers();
    void StartAttempt(Transfer& transfer, std::size_t index);
    void ConfigureEasy(Transfer& transfer, const FileState& file);
    void CollectFinishedTransfers();
    void LogTransfer(Transfer& transfer, const std::string& error);
    void EndTransfer(Transfer& transfer, std::string error);
    // Hands the outcome of an attempt's last disk job to this thread; any thread.
    void Settle(std::size_t index, DownloadSink::Outcome outcome);
    void CollectSinkOutcomes();
    void FailForGood(std::size_t index, std::string error);
    void FallBackToWholeFile(std::size_t index, const std::string& error);
    void CheckStalls();
    void CancelAll();
    void Poll();
    // Ends a poll under way; any thread.
    void WakeUp();
    [[nodiscard]] bool Done() const;
    [[nodiscard]] int PollTimeoutMs() const;

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    std::size_t Receive(Transfer& transfer, const char* data, std::size_t length);
    bool CheckResponse(Transfer& transfer);
    void PostPiece(Transfer& transfer);

    DownloaderOptions _options;
    ProgressLedger& _ledger;
    std::vector<std::unique_ptr<FileState>> _files;
    std::chrono::nanoseconds _stallTimeout;
    // The fewest bytes a transfer must receive in each stall period.
    std::int64_t _lowSpeedBytes;

    std::unique_ptr<IncomingInUse> _incomingInUse;
    PiecePool _pieces;
    // Stopped by the destructor before anything else goes.
    std::unique_ptr<IoPool> _io;
    // Jobs of a sink run across the disk pool; the pool exists from Start on, before any sink works.
    DiskForEach _forEach = [this](std::size_t count, const std::function<void(std::size_t)>& job) {
        _io->ForEach(count, job);
    };
    void* _multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> _transfers;
    std::deque<std::size_t> _queue;
    int _finishing = 0;
    // When the round of the loop under way began.
    Clock::time_point _now;
    bool _stopStarting = false;

    std::mutex _outcomesMutex;
    struct SinkOutcome {
        std::size_t index;
        DownloadSink::Outcome outcome;
    };
    std::vector<SinkOutcome> _outcomes;

    std::mutex _noticesMutex;
    std::vector<std::string> _notices;

    std::mutex _wakeMutex;
    std::atomic<bool> _polling{false};
    std::atomic<bool> _cancel{false};
    std::atomic<bool> _finished{false};
    std::optional<Failure> _failure;
    std::thread _thread;
};

} // namespace zorvik::assets::download
