#pragma once

#include "runtime/assets/download/DownloadFile.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace zorvik::assets::download {

// Counts what a download has achieved so that the reports only ever go forward: a file counts with the most
// bytes any of its attempts held, so a retry that starts over does not move the bar back, and with its whole
// size once verified. Hold is called on the disk strand of its file once the bytes are written (so files
// on other strands hold other entries); the rest on the receiving thread; read from any thread.
class ProgressLedger {
public:
    explicit ProgressLedger(const std::vector<std::int64_t>& sizes);

    // The file at `index` now holds `bytes` (capped at its size).
    void Hold(std::size_t index, std::int64_t bytes);
    void Complete(std::size_t index);
    // The file at `index` now costs `size` bytes (a patch that failed gives way to the whole file); the total
    // follows, the bytes held so far stay.
    void Resize(std::size_t index, std::int64_t size);

    [[nodiscard]] DownloadProgress Read() const;
    // As at the start.
    [[nodiscard]] const DownloadProgress& Totals() const { return _totals; }

private:
    std::vector<std::int64_t> _sizes;
    std::vector<std::int64_t> _held;
    DownloadProgress _totals;
    std::atomic<std::int32_t> _doneCount{0};
    std::atomic<std::int64_t> _doneBytes{0};
    std::atomic<std::int64_t> _totalBytes{0};
};

} // namespace zorvik::assets::download
