/*
 * Keeps the sums behind a progress report in which a file's bytes never move backwards. Each file
 * has a high-water mark, and only growth above it enters the shared sum, so a repeated range is
 * not counted twice. Marks and sizes are plain vectors, while the sums are atomics that a reader
 * may load at any time.
 */
#include "runtime/assets/download/ProgressLedger.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace zorvik::assets::download {

ProgressLedger::ProgressLedger(const std::vector<std::int64_t>& sizes)
    : _sizes(sizes), _held(sizes.size(), 0) {
    if (sizes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("too many files for one download");
    _totals.totalCount = static_cast<std::int32_t>(sizes.size());
    // Saturates rather than overflows on absurd sizes from outside.
    for (std::int64_t size : sizes)
        if (__builtin_add_overflow(_totals.totalBytes, size, &_totals.totalBytes))
            _totals.totalBytes = std::numeric_limits<std::int64_t>::max();
    _totalBytes.store(_totals.totalBytes, std::memory_order_relaxed);
}

void ProgressLedger::Hold(std::size_t index, std::int64_t bytes) {
    bytes = std::min(bytes, _sizes[index]);
    // With 300 bytes held, a restarted attempt at 100 returns here, and one at 500 adds 200.
    if (bytes <= _held[index])
        return;
    _doneBytes.fetch_add(bytes - _held[index], std::memory_order_relaxed);
    _held[index] = bytes;
}

void ProgressLedger::Complete(std::size_t index) {
    Hold(index, _sizes[index]);
    // The release pairs with the acquire in Read, so a reader that sees this file counted also
    // sees its bytes in the sum.
    _doneCount.fetch_add(1, std::memory_order_release);
}

void ProgressLedger::Resize(std::size_t index, std::int64_t size) {
    std::int64_t total = _totalBytes.load(std::memory_order_relaxed) - _sizes[index];
    if (__builtin_add_overflow(total, size, &total))
        total = std::numeric_limits<std::int64_t>::max();
    _sizes[index] = size;
    _totalBytes.store(total, std::memory_order_relaxed);
}

DownloadProgress ProgressLedger::Read() const {
    DownloadProgress progress = _totals;
    progress.totalBytes = _totalBytes.load(std::memory_order_relaxed);
    progress.doneCount = _doneCount.load(std::memory_order_acquire);
    progress.doneBytes = _doneBytes.load(std::memory_order_relaxed);
    return progress;
}

} // namespace zorvik::assets::download
