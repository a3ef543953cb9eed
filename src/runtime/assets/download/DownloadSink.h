#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zorvik::assets::download {

// The disk side of one file's attempts: bytes go in as they arrive, and only a file whose size and SHA-256
// match takes its cache name. Used on one strand of the disk pool at a time.
class DownloadSink {
public:
    virtual ~DownloadSink() = default;

    // Starts an attempt that continues after the first `offset` bytes already received (0 starts afresh).
    virtual void Begin(std::int64_t offset) = 0;
    virtual void Write(std::span<const std::byte> bytes) = 0;

    struct Outcome {
        bool committed = false;
        std::string error;
        // Verified-so-far bytes that a next attempt can continue from.
        std::int64_t kept = 0;
    };
    // Ends the attempt. With an empty `transferError` the transfer claims to be complete: the file is checked
    // and, when it matches, renamed into place. `keep` false drops what was received (its bytes are not to be
    // trusted).
    virtual Outcome Finish(const std::string& transferError, bool keep) = 0;
    // Ends an attempt that never began (it failed before any byte came): `kept` bytes stay, or none when
    // `keep` is false.
    virtual Outcome Abandon(const std::string& transferError, bool keep, std::int64_t kept) = 0;
    // Takes an attempt from the file's first byte that brought all of its body in `body` before any byte
    // of it reached the disk side, and ends it as Finish does.
    virtual Outcome Store(std::span<const std::byte> body) {
        Begin(0);
        Write(body);
        return Finish({}, true);
    }
    // True once the attempt is spoilt, so the receiver can stop early. Any thread.
    [[nodiscard]] virtual bool Broken() const = 0;
};

} // namespace zorvik::assets::download
