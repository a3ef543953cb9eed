#include "runtime/engine/FrameWake.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zorvik::engine {

namespace {

int WakeFd() {
    // Never closed: a thread of the process may still signal while statics are torn down.
    static const int fd = [] {
        int created = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (created < 0)
            throw std::runtime_error(std::string("no event descriptor for the frame loop: ") +
                                     std::strerror(errno));
        return created;
    }();
    return fd;
}

} // namespace

void FrameWake::Signal() {
    std::uint64_t one = 1;
    // A full counter is still readable, which is all a signal needs.
    [[maybe_unused]] ssize_t written = write(WakeFd(), &one, sizeof one);
}

int FrameWake::Fd() {
    return WakeFd();
}

bool FrameWake::Consume() {
    std::uint64_t count = 0;
    return read(WakeFd(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

} // namespace zorvik::engine
