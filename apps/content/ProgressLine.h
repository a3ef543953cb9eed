#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zorvik::content {

// A progress line on stderr for work that takes longer than a second: files and megabytes done and the
// rate, redrawn in place at most five times a second. Nothing at all when stderr is not a terminal, so that
// logs and pipes get only the summary.
class ProgressLine {
public:
    // `verb` starts the line ("building", "verifying").
    explicit ProgressLine(std::string verb);
    // Ends the line if one was drawn.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Add(std::uint64_t bytes, bool fileDone);

private:
    using Clock = std::chrono::steady_clock;
    void Draw(Clock::time_point now);

    std::string _verb;
    bool _terminal;
    Clock::time_point _started = Clock::now();
    Clock::time_point _drawn;
    bool _shown = false;
    std::uint64_t _bytes = 0;
    std::uint64_t _files = 0;
};

} // namespace zorvik::content
