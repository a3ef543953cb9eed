#pragma once

#include "runtime/base/Result.h"

#include <filesystem>

namespace zorvik::assets {

// An exclusive lock between processes on one package's cache folder: flock(2) on a lock file in it. A process
// holds it for as long as it may write into the folder; the kernel drops it with the process, so a killed
// launcher never leaves it stuck. Taken without waiting, so that a frame loop can try again each frame.
// Main thread only.
class CacheLock {
public:
    explicit CacheLock(std::filesystem::path lockFile) : _path(std::move(lockFile)) {}
    // Releases the lock.
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

    // True once this process holds the lock (at once when it already does), false while another process
    // holds it; fails when the lock file cannot be opened or locked at all.
    [[nodiscard]] base::Result<bool> TryAcquire();
    [[nodiscard]] bool Held() const { return _held; }
    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
    int _fd = -1;
    bool _held = false;
};

} // namespace zorvik::assets
