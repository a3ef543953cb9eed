/*
 * Tries for the lock with a non-blocking flock and keeps the opened file between tries, so a later
 * try only repeats the flock.
 */
#include "runtime/assets/CacheLock.h"

#include "runtime/base/WriteFault.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

namespace zorvik::assets {

CacheLock::~CacheLock() {
    if (_fd >= 0)
        ::close(_fd);
}

base::Result<bool> CacheLock::TryAcquire() {
    if (_held)
        return true;
    // Without O_CLOEXEC a program started from here would inherit the descriptor and could keep
    // the lock after this process ends.
    if (_fd < 0)
        _fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (_fd < 0)
        return base::Result<bool>::Fail(
            base::WriteFault(errno, "cannot open the cache lock", _path, "cache folder"));
    if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) {
        _held = true;
        return true;
    }
    if (errno == EWOULDBLOCK || errno == EINTR)
        return false;
    return base::Result<bool>::Fail(
        fmt::format("cannot lock the cache {}: {}", _path.string(), std::strerror(errno)));
}

} // namespace zorvik::assets
