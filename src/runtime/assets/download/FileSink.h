#pragma once

#include "runtime/assets/download/DownloadSink.h"
#include "runtime/assets/download/Sha256.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zorvik::assets::download {

// The disk side of one file: a temporary file that receives the bytes of each attempt while they are hashed,
// and that is renamed to the file's cache name only once its size and SHA-256 match and it still holds
// exactly the bytes that were hashed. It holds on disk only the bytes received so far: nothing is reserved
// ahead. Used on one strand of
// the disk pool at a time; never touched by two threads at once.
class FileSink : public DownloadSink {
public:
    FileSink(std::filesystem::path temporaryPath, std::filesystem::path finalPath, std::int64_t size,
             std::string sha256);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Starts an attempt that continues after the first `offset` bytes already in the temporary file (0 starts
    // from nothing). A prefix this sink did not write itself (a previous run's) is hashed again from disk.
    void Begin(std::int64_t offset) override;
    void Write(std::span<const std::byte> bytes) override;

    // Ends the attempt. With an empty `transferError` the transfer claims to be complete: the file is checked
    // and, when it matches, renamed into place. Otherwise the temporary file is kept for a resumed attempt.
    // `keep` false drops the temporary file even after a transfer error (its bytes are not to be trusted).
    Outcome Finish(const std::string& transferError, bool keep) override;
    // Ends an attempt that never began (it failed before any byte came): the temporary file keeps its `kept`
    // bytes, or goes when `keep` is false.
    Outcome Abandon(const std::string& transferError, bool keep, std::int64_t kept) override;
    // A body of the file's size is checked before anything is written, then written into a file that has no
    // name until it takes its cache name (linked into the cache folder): no temporary name is made and
    // renamed, the slowest part of a small file. Anything else, and a file system that cannot do this, takes
    // the way of Begin, Write and Finish.
    Outcome Store(std::span<const std::byte> body) override;
    // True once a disk error has spoilt the attempt, so the receiver can stop early. Any thread.
    [[nodiscard]] bool Broken() const override { return _broken.load(std::memory_order_relaxed); }

private:
    Outcome Check(const std::string& transferError, bool keep);
    // Why the temporary file is no longer what this sink wrote; empty when it still is.
    [[nodiscard]] std::string ChangedOnDisk() const;
    // Writes `body` into a nameless file and links it under the cache name; false when that cannot be done
    // here (no such file on this file system, a name already there), with nothing left behind.
    [[nodiscard]] bool LinkUnnamed(std::span<const std::byte> body) const;
    bool Open(bool truncate);
    bool HashPrefix(std::int64_t length);
    void Fail(const char* action);
    void Close();
    void Discard();

    std::filesystem::path _temporaryPath;
    std::filesystem::path _finalPath;
    std::int64_t _size;
    std::string _sha256;
    int _fd = -1;
    Sha256 _hash;
    // Bytes in the temporary file that `_hash` has seen; -1 when the hash does not match the file.
    std::int64_t _hashed = -1;
    std::string _error;
    std::atomic<bool> _broken{false};
};

} // namespace zorvik::assets::download
