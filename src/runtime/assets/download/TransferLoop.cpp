#include "runtime/assets/download/TransferLoop.h"

#include "runtime/assets/download/CacheNames.h"
#include "runtime/assets/download/ConnectionOptions.h"
#include "runtime/assets/download/ResponseHead.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/base/Log.h"
#include "runtime/engine/FrameWake.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <fmt/format.h>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace zorvik::assets::download {

namespace {

// Large pieces keep writes few and page-aligned; the count bounds the memory of all transfers together.
constexpr std::size_t kPieceSize = 512 * 1024;
constexpr std::size_t kMaxPieces = 32;

// Where a retry continues: never past the last byte, so a file that is already whole still costs one
// one-byte range instead of an unsatisfiable one.
std::int64_t ResumeOffset(std::int64_t kept, std::int64_t size) {
    return size > 0 ? std::min(kept, size - 1) : 0;
}

std::string InvalidEntryError(const DownloadFile& file) {
    if (!IsCacheFileName(file.name))
        return fmt::format("\"{}\" is not a plain file name", file.name);
    if (file.size < 0)
        return fmt::format("the expected size {} is negative", file.size);
    if (!IsSha256Hex(file.sha256))
        return fmt::format("\"{}\" is not a SHA-256 digest", file.sha256);
    return {};
}

} // namespace

struct TransferLoop::FileState {
    FileState(DownloadFile entry, const DownloaderOptions& options, const DiskForEach& forEach)
        : file(std::move(entry)), invalid(InvalidEntryError(file)),
          sink(IncomingFolder(options.cacheDir) / file.name, options.cacheDir / file.name, file.size,
               file.sha256) {
        if (!invalid.empty() || !file.patch)
            return;
        std::filesystem::path temporary = IncomingFolder(options.cacheDir) / ".patched" / file.name;
        if (file.patch->plain)
            patchSink = options.plainPatchSink(temporary, options.cacheDir / file.name, file, forEach);
        else
            patchSink = std::make_unique<PatchSink>(temporary, options.cacheDir / file.name, file);
    }

    // The patch while it is tried, else the whole file.
    [[nodiscard]] DownloadSink& Sink() { return patchSink ? static_cast<DownloadSink&>(*patchSink) : sink; }
    [[nodiscard]] const std::string& Url() const { return patchSink ? file.patch->url : file.url; }
    [[nodiscard]] std::int64_t TransferSize() const { return patchSink ? file.patch->size : file.size; }

    DownloadFile file;
    std::string invalid;
    FileSink sink;
    std::unique_ptr<DownloadSink> patchSink;
    IoPool::Strand strand;
    int attempts = 0;
    // Bytes of earlier attempts (or of an earlier run) in the temporary file.
    std::int64_t kept = 0;
    // The server announced another size than the list's: no further attempt can succeed.
    bool contradicted = false;
    // The last attempt ended as a whole part shorter than the rest of the file: the next one asks for the
    // rest.
    bool partTaken = false;
    // Resumed attempts in a row that brought no byte: a server that cannot continue the file.
    int stuckResumes = 0;
};

struct TransferLoop::Transfer {
    TransferLoop* loop = nullptr;
    CURL* easy = nullptr;
    bool active = false;
    // A failed attempt keeps its slot until the disk side has settled it, so that its retry goes first and
    // no new file slips in while the download may be about to fail.
    bool reserved = false;
    std::size_t index = 0;
    std::int64_t offset = 0;
    std::int64_t received = 0;
    // Bytes of this attempt handed to the disk side.
    std::int64_t posted = 0;
    Piece* piece = nullptr;
    // Whether the disk side has been told of this attempt. It is told with the first piece (or at the end),
    // so a small file costs one disk job instead of three.
    bool begun = false;
    bool responseChecked = false;
    ResponseHead head;
    // The end (exclusive) of what the answer brings: the file's size, or the end of a shorter part.
    std::int64_t partEnd = 0;
    // Why this side ended the transfer, when it did.
    std::string failure;
    bool keep = true;
    Clock::time_point lastData;
    // The stall period under way, for the low-speed floor, and the bytes received in it.
    Clock::time_point periodStart;
    std::int64_t periodBytes = 0;
    std::string range;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

TransferLoop::TransferLoop(std::vector<DownloadFile> files, DownloaderOptions options, ProgressLedger& ledger)
    : _options(std::move(options)), _ledger(ledger),
      _stallTimeout(std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double>(_options.stallTimeoutSeconds))),
      _lowSpeedBytes(
          static_cast<std::int64_t>(_options.lowSpeedBytesPerSecond * _options.stallTimeoutSeconds)),
      _pieces(kPieceSize, kMaxPieces) {
    if (_options.maxConcurrent < 1 || _options.retries < 0 || _options.stallTimeoutSeconds <= 0 ||
        _options.lowSpeedBytesPerSecond < 0 || _options.streamsPerConnection < 1)
        throw std::invalid_argument("download options out of range");
    _options.maxConcurrent = ConcurrentTransfers(_options);
    for (auto& file : files)
        _files.push_back(std::make_unique<FileState>(std::move(file), _options, _forEach));
    for (std::size_t i = 0; i < _files.size(); ++i)
        _queue.push_back(i);
}

int TransferLoop::ConcurrentTransfers(const DownloaderOptions& options) {
    // Every running transfer may hold a half-filled piece; with a piece to spare for the one that fills,
    // a transfer waiting for a piece can never wait on another that waits too.
    return std::min<int>(options.maxConcurrent, static_cast<int>(kMaxPieces) - 1);
}

TransferLoop::~TransferLoop() {
    _cancel.store(true);
    _pieces.Wake();
    WakeUp();
    if (_thread.joinable())
        _thread.join();
    // The teardown order, in one place: the loop's thread first (above), then the disk pool, whose work
    // writes into the files' sinks and hands back pieces, before the members it uses go. The thread's own end
    // already stopped the pool unless Start failed halfway.
    _io.reset();
    for (auto& transfer : _transfers)
        if (transfer->easy)
            curl_easy_cleanup(std::exchange(transfer->easy, nullptr));
    if (_multi)
        curl_multi_cleanup(Multi(std::exchange(_multi, nullptr)));
}

void TransferLoop::Start(void* connections) {
    _multi = connections;
    InitializeCurl();
    _incomingInUse = std::make_unique<IncomingInUse>(_options.cacheDir);
    bool spreadsWork = std::any_of(_files.begin(), _files.end(), [](const auto& file) {
        return file->patchSink && file->file.patch->plain;
    });
    _io = std::make_unique<IoPool>(IoPool::DefaultThreadCount(!spreadsWork));
    if (!_multi)
        _multi = NewTransferSet(_options.streamsPerConnection, _options.maxConcurrent);
    for (int i = 0; i < _options.maxConcurrent; ++i) {
        auto transfer = std::make_unique<Transfer>();
        transfer->loop = this;
        transfer->easy = curl_easy_init();
        if (!transfer->easy)
            throw std::runtime_error("libcurl cannot create a transfer");
        _transfers.push_back(std::move(transfer));
    }
    _thread = std::thread([this] { Run(); });
}

void TransferLoop::Run() {
    ForgetStaleFiles();
    Loop();
    void* multi = nullptr;
    {
        // Other threads may be waking the poll right now; after this they find nothing to wake.
        std::lock_guard lock(_wakeMutex);
        multi = std::exchange(_multi, nullptr);
    }
    for (auto& transfer : _transfers)
        curl_easy_cleanup(std::exchange(transfer->easy, nullptr));
    curl_multi_cleanup(Multi(multi));
    _io.reset();
    _finished.store(true, std::memory_order_release);
    // The main thread settles the download in its next frame; that frame need not wait for its time.
    engine::FrameWake::Signal();
}

void TransferLoop::Loop() {
    for (;;) {
        // The time of this round, for the callbacks below: a reading per header line and body chunk was a
        // twentieth of this thread's time on small files, and the stall rules count seconds.
        _now = Clock::now();
        if (_cancel.load())
            CancelAll();
        StartTransfers();
        int running = 0;
        curl_multi_perform(Multi(_multi), &running);
        CollectFinishedTransfers();
        CheckStalls();
        CollectSinkOutcomes();
        if (Done())
            return;
        bool canStart = !_stopStarting && !_queue.empty() &&
                        std::any_of(_transfers.begin(), _transfers.end(),
                                    [](auto& t) { return !t->active && !t->reserved; });
        if (!canStart)
            Poll();
    }
}

void TransferLoop::ForgetStaleFiles() {
    // A run that was killed leaves its temporary files behind: the ones of files wanted now are continued,
    // the others go.
    std::filesystem::path incoming = IncomingFolder(_options.cacheDir);
    std::error_code error;
    std::filesystem::create_directories(incoming, error);
    std::unordered_map<std::string, FileState*> wanted;
    for (auto& file : _files)
        if (file->invalid.empty())
            wanted.emplace(file->file.name, file.get());
    std::vector<std::filesystem::path> unwanted;
    for (std::filesystem::directory_iterator it(incoming, error), end; !error && it != end;
         it.increment(error)) {
        auto found = wanted.find(it->path().filename().string());
        // Only a file of our own making is continued: a link could point the writes anywhere.
        std::error_code statError;
        bool plainFile = it->is_regular_file(statError) && !it->is_symlink(statError);
        std::uintmax_t size = plainFile ? it->file_size(statError) : 0;
        // One without a byte has nothing to continue.
        if (found != wanted.end() && plainFile && !statError && size > 0 &&
            static_cast<std::int64_t>(size) <= found->second->file.size)
            found->second->kept = static_cast<std::int64_t>(size);
        else
            unwanted.push_back(it->path());
    }
    for (const auto& path : unwanted)
        std::filesystem::remove_all(path, error);
}

void TransferLoop::StartTransfers() {
    for (auto& transfer : _transfers) {
        if (transfer->active || transfer->reserved)
            continue;
        while (!_stopStarting && !_queue.empty()) {
            std::size_t index = _queue.front();
            _queue.pop_front();
            if (!_files[index]->invalid.empty()) {
                FailForGood(index, _files[index]->invalid);
                continue;
            }
            StartAttempt(*transfer, index);
            break;
        }
    }
}

void TransferLoop::StartAttempt(Transfer& transfer, std::size_t index) {
    FileState& file = *_files[index];
    ++file.attempts;
    transfer.active = true;
    transfer.index = index;
    transfer.offset = ResumeOffset(file.kept, file.TransferSize());
    transfer.received = 0;
    transfer.posted = 0;
    transfer.begun = false;
    transfer.responseChecked = false;
    transfer.head = ResponseHead();
    transfer.partEnd = file.TransferSize();
    transfer.failure.clear();
    transfer.keep = true;
    transfer.lastData = _now;
    transfer.periodStart = transfer.lastData;
    transfer.periodBytes = 0;
    transfer.errorBuffer[0] = '\0';
    ConfigureEasy(transfer, file);
    curl_multi_add_handle(Multi(_multi), transfer.easy);
}

void TransferLoop::ConfigureEasy(Transfer& transfer, const FileState& file) {
    CURL* easy = transfer.easy;
    curl_easy_reset(easy);
    ConfigureConnection(easy, file.Url());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferLoop::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferLoop::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    if (transfer.offset > 0) {
        transfer.range = fmt::format("{}-", transfer.offset);
        curl_easy_setopt(easy, CURLOPT_RANGE, transfer.range.c_str());
    }
}

std::size_t TransferLoop::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    transfer.lastData = transfer.loop->_now;
    transfer.head.Line(std::string_view(data, length));
    return length;
}

std::size_t TransferLoop::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    return transfer.loop->Receive(transfer, data, size * count);
}

std::size_t TransferLoop::Receive(Transfer& transfer, const char* data, std::size_t length) {
    FileState& file = *_files[transfer.index];
    if (!transfer.responseChecked && !CheckResponse(transfer))
        return 0;
    if (file.Sink().Broken()) {
        transfer.failure = "the file cannot be written";
        return 0;
    }
    std::int64_t held = transfer.offset + transfer.received + static_cast<std::int64_t>(length);
    if (held > transfer.partEnd) {
        transfer.failure =
            transfer.partEnd == file.TransferSize()
                ? fmt::format("the server sent more than the expected {} bytes", file.TransferSize())
                : fmt::format("the server sent more than the bytes {}-{} it announced", transfer.offset,
                              transfer.partEnd - 1);
        transfer.keep = false;
        return 0;
    }
    transfer.lastData = _now;
    transfer.periodBytes += static_cast<std::int64_t>(length);
    for (std::size_t done = 0; done < length;) {
        if (!transfer.piece) {
            bool waited = false;
            transfer.piece = _pieces.Acquire(_cancel, waited);
            if (!transfer.piece) {
                transfer.failure = "cancelled";
                return 0;
            }
            // Time spent waiting for the disk is not the server's silence.
            if (waited) {
                _now = Clock::now();
                for (auto& other : _transfers) {
                    other->lastData = _now;
                    other->periodStart = other->lastData;
                    other->periodBytes = 0;
                }
            }
        }
        Piece& piece = *transfer.piece;
        std::size_t take = std::min(length - done, piece.capacity - piece.size);
        std::memcpy(piece.data + piece.size, data + done, take);
        piece.size += take;
        done += take;
        if (piece.Full())
            PostPiece(transfer);
    }
    transfer.received += static_cast<std::int64_t>(length);
    return length;
}

bool TransferLoop::CheckResponse(Transfer& transfer) {
    transfer.responseChecked = true;
    FileState& file = *_files[transfer.index];
    AnswerPlan plan = PlanAnswer(transfer.head, transfer.offset, file.TransferSize());
    if (!plan.error.empty()) {
        transfer.failure = std::move(plan.error);
        transfer.keep = !plan.dropKept;
        file.contradicted |= plan.contradicted;
        return false;
    }
    // A 200 is the whole file again (a server that does not do ranges): nothing of this attempt has reached
    // the disk side yet, so it simply begins from nothing. A 206 may bring less than the rest.
    transfer.offset = plan.from;
    transfer.partEnd = plan.to;
    return true;
}

void TransferLoop::PostPiece(Transfer& transfer) {
    Piece* piece = std::exchange(transfer.piece, nullptr);
    bool begin = !std::exchange(transfer.begun, true);
    FileState& file = *_files[transfer.index];
    transfer.posted += static_cast<std::int64_t>(piece->size);
    std::int64_t held = transfer.offset + transfer.posted;
    _io->Post(file.strand, [this, sink = &file.Sink(), index = transfer.index, piece, begin,
                            offset = transfer.offset, held] {
        if (begin)
            sink->Begin(offset);
        sink->Write(piece->Bytes());
        _pieces.Release(piece);
        // The bar counts what reached the file, never what a full disk refused.
        if (!sink->Broken())
            _ledger.Hold(index, held);
    });
}

void TransferLoop::CollectFinishedTransfers() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(_multi), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // A request that was opening a connection ahead of the download when it began: its connection stays.
        if (!transfer) {
            curl_multi_remove_handle(Multi(_multi), message->easy_handle);
            continue;
        }
        std::string error = transfer->failure;
        if (error.empty() && message->data.result != CURLE_OK)
            error =
                transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(message->data.result);
        if (error.empty() && !transfer->responseChecked && !CheckResponse(*transfer))
            error = transfer->failure;
        if (base::Log::Enabled(base::Level::Debug))
            LogTransfer(*transfer, error);
        EndTransfer(*transfer, std::move(error));
    }
}

void TransferLoop::LogTransfer(Transfer& transfer, const std::string& error) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    base::Log::Debug(fmt::format("GET {} from byte {}: {}, {} bytes{}", _files[transfer.index]->file.url,
                                 transfer.offset, status, transfer.received,
                                 error.empty() ? "" : ", " + error));
}

void TransferLoop::EndTransfer(Transfer& transfer, std::string error) {
    curl_multi_remove_handle(Multi(_multi), transfer.easy);
    Piece* piece = std::exchange(transfer.piece, nullptr);
    if (piece && piece->size == 0)
        _pieces.Release(std::exchange(piece, nullptr));
    std::size_t index = transfer.index;
    FileState& file = *_files[index];
    file.partTaken = error.empty() && transfer.partEnd < file.TransferSize() &&
                     transfer.offset + transfer.received == transfer.partEnd;
    if (!error.empty() && transfer.offset > 0) {
        // A server that keeps failing to continue the file (it refuses the range, or ends every answer before
        // its first byte) is asked for the whole file once the kept prefix has got nowhere twice.
        file.stuckResumes = transfer.received > 0 ? 0 : file.stuckResumes + 1;
        if (file.stuckResumes >= 2 && transfer.keep) {
            transfer.keep = false;
            file.stuckResumes = 0;
            error += "; the next attempt fetches the whole file";
        }
    }
    transfer.active = false;
    transfer.reserved = !error.empty() || file.partTaken;
    // An attempt that wrote nothing and failed leaves the temporary file as it was; a whole (empty) body
    // still has to be checked and moved into place.
    bool begin = !transfer.begun && (piece || error.empty());
    bool touched = transfer.begun || begin;
    // A body that came whole in one piece goes to the disk side in one go, which spares a small file its
    // temporary name.
    bool whole = begin && piece && error.empty() && transfer.offset == 0;
    if (piece)
        transfer.posted += static_cast<std::int64_t>(piece->size);
    ++_finishing;
    _io->Post(file.strand, [this, sink = &file.Sink(), index, piece, begin, touched, whole,
                            offset = transfer.offset, held = transfer.offset + transfer.posted,
                            kept = file.kept, error = std::move(error), keep = transfer.keep] {
        if (whole) {
            DownloadSink::Outcome outcome = sink->Store(piece->Bytes());
            _pieces.Release(piece);
            if (!outcome.committed)
                _ledger.Hold(index, offset + outcome.kept);
            return Settle(index, std::move(outcome));
        }
        if (begin)
            sink->Begin(offset);
        if (piece) {
            sink->Write(piece->Bytes());
            _pieces.Release(piece);
            if (!sink->Broken())
                _ledger.Hold(index, held);
        }
        Settle(index, touched ? sink->Finish(error, keep) : sink->Abandon(error, keep, kept));
    });
}

void TransferLoop::Settle(std::size_t index, DownloadSink::Outcome outcome) {
    {
        std::lock_guard lock(_outcomesMutex);
        _outcomes.push_back({index, std::move(outcome)});
    }
    if (_polling.load())
        WakeUp();
}

void TransferLoop::CollectSinkOutcomes() {
    std::vector<SinkOutcome> outcomes;
    {
        std::lock_guard lock(_outcomesMutex);
        outcomes.swap(_outcomes);
    }
    for (auto& [index, outcome] : outcomes) {
        --_finishing;
        for (auto& transfer : _transfers)
            if (transfer->reserved && transfer->index == index)
                transfer->reserved = false;
        FileState& file = *_files[index];
        if (outcome.committed) {
            _ledger.Complete(index);
            continue;
        }
        // A part that brought the file on is no failed attempt: the rest is asked for next.
        if (std::exchange(file.partTaken, false) && outcome.kept > file.kept)
            --file.attempts;
        file.kept = outcome.kept;
        if (_cancel.load())
            continue;
        if (file.patchSink) {
            FallBackToWholeFile(index, outcome.error);
            continue;
        }
        if (file.attempts <= _options.retries && !_stopStarting && !file.contradicted)
            _queue.push_front(index);
        else
            FailForGood(index, std::move(outcome.error));
    }
}

void TransferLoop::FallBackToWholeFile(std::size_t index, const std::string& error) {
    FileState& file = *_files[index];
    file.patchSink.reset();
    // What the server contradicted was the patch's size, not the file's.
    file.contradicted = false;
    file.attempts = 0;
    file.kept = 0;
    _ledger.Resize(index, file.file.size);
    {
        std::lock_guard lock(_noticesMutex);
        _notices.push_back(fmt::format("The patch {} for {} failed ({}); downloading the whole file",
                                       file.file.patch->name, file.file.name, error));
    }
    if (!_stopStarting)
        _queue.push_front(index);
}

std::vector<std::string> TransferLoop::TakeNotices() {
    std::lock_guard lock(_noticesMutex);
    return std::exchange(_notices, {});
}

void TransferLoop::FailForGood(std::size_t index, std::string error) {
    if (!_failure)
        _failure = Failure{_files[index]->file.name, std::move(error)};
    _stopStarting = true;
    _queue.clear();
}

void TransferLoop::CheckStalls() {
    // Silence, or a stall period below the low-speed floor (a server that drips): either is a stalled
    // attempt.
    auto now = Clock::now();
    for (auto& transfer : _transfers) {
        if (!transfer->active)
            continue;
        bool silent = now - transfer->lastData > _stallTimeout;
        bool periodOver = now - transfer->periodStart > _stallTimeout;
        std::string error;
        if (silent || (periodOver && transfer->periodBytes == 0))
            error = fmt::format("no data received for {:g} seconds", _options.stallTimeoutSeconds);
        else if (periodOver && transfer->periodBytes < _lowSpeedBytes)
            error = fmt::format("{} bytes received in {:g} seconds, below {:g} bytes a second",
                                transfer->periodBytes, _options.stallTimeoutSeconds,
                                _options.lowSpeedBytesPerSecond);
        if (periodOver) {
            transfer->periodStart = now;
            transfer->periodBytes = 0;
        }
        if (error.empty())
            continue;
        // A stall that a retry then rescues leaves no other trace.
        if (base::Log::Enabled(base::Level::Debug))
            LogTransfer(*transfer, error);
        EndTransfer(*transfer, std::move(error));
    }
}

void TransferLoop::CancelAll() {
    _stopStarting = true;
    _queue.clear();
    for (auto& transfer : _transfers)
        if (transfer->active)
            EndTransfer(*transfer, "cancelled");
}

void TransferLoop::WakeUp() {
    std::lock_guard lock(_wakeMutex);
    if (_multi)
        curl_multi_wakeup(Multi(_multi));
}

void TransferLoop::Poll() {
    // The disk side wakes the poll only while this thread is in it (or about to be): most outcomes arrive
    // while it is busy anyway, and a wake-up each would cost a system call on both sides. The mutex orders
    // the flag against the queue, so an outcome is either seen here or wakes the poll.
    _polling.store(true);
    bool pending = false;
    {
        std::lock_guard lock(_outcomesMutex);
        pending = !_outcomes.empty();
    }
    if (!pending)
        curl_multi_poll(Multi(_multi), nullptr, 0, PollTimeoutMs(), nullptr);
    _polling.store(false);
}

bool TransferLoop::Done() const {
    bool anyActive = std::any_of(_transfers.begin(), _transfers.end(), [](auto& t) { return t->active; });
    return !anyActive && _finishing == 0 && (_queue.empty() || _stopStarting);
}

int TransferLoop::PollTimeoutMs() const {
    auto now = Clock::now();
    auto wait = std::chrono::milliseconds(1000);
    for (auto& transfer : _transfers)
        if (transfer->active)
            wait = std::min(
                {wait, std::chrono::ceil<std::chrono::milliseconds>(transfer->lastData + _stallTimeout - now),
                 std::chrono::ceil<std::chrono::milliseconds>(transfer->periodStart + _stallTimeout - now)});
    return static_cast<int>(std::max<std::int64_t>(wait.count(), 1));
}

} // namespace zorvik::assets::download
