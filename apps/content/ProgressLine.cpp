/*
 * Counts bytes and files and redraws one stderr line from the running totals. Add does the
 * counting and the throttling, Draw the output, and the destructor closes the line, so the
 * object's lifetime decides when other output may follow.
 */
#include "ProgressLine.h"

#include <cstdio>
#include <fmt/format.h>
#include <unistd.h>

namespace zorvik::content {

ProgressLine::ProgressLine(std::string verb)
    : _verb(std::move(verb)), _terminal(::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
    if (!_shown)
        return;
    // Add may have skipped drawing its last counts, so the line is drawn once more with the final
    // totals.
    Draw(Clock::now());
    std::fputc('\n', stderr);
}

void ProgressLine::Add(std::uint64_t bytes, bool fileDone) {
    _bytes += bytes;
    _files += fileDone ? 1 : 0;
    if (!_terminal)
        return;
    Clock::time_point now = Clock::now();
    // The totals are already updated here, so a skipped draw loses nothing.
    if (now - _started < std::chrono::seconds(1) || now - _drawn < std::chrono::milliseconds(200))
        return;
    Draw(now);
}

void ProgressLine::Draw(Clock::time_point now) {
    _drawn = now;
    _shown = true;
    double seconds = std::chrono::duration<double>(now - _started).count();
    double megabytes = static_cast<double>(_bytes) / 1e6;
    // "\r" and erase-to-end of line: the line is redrawn in place.
    std::fputs(fmt::format("\r{}: {} files, {:.0f} MB, {:.0f} MB/s\x1b[K", _verb, _files, megabytes,
                           seconds > 0 ? megabytes / seconds : 0.0)
                   .c_str(),
               stderr);
    std::fflush(stderr);
}

} // namespace zorvik::content
