#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace zorvik {

// The transfer speed and the time left of a download, from its progress reports: bytes per second averaged
// over the last AverageSeconds, first known once the download has run for WarmUpSeconds (before that a few
// reports say little). A download that starts over (its total changed, or fewer bytes done than before, as
// after a retry, whose downloader counts only what is still missing) is measured afresh from its new start.
class DownloadRate {
public:
    static constexpr double WarmUpSeconds = 1;
    static constexpr double AverageSeconds = 3;

    // A progress report at `now` seconds.
    void Report(double now, std::int64_t doneBytes, std::int64_t totalBytes);
    // Forgets the download (it failed, or another begins).
    void Reset();

    [[nodiscard]] std::optional<double> BytesPerSecond(double now) const;
    [[nodiscard]] std::optional<double> SecondsLeft(double now) const;

    // "2.3MB/s · 剩余 0:07" (megabytes of 2^20 bytes, kilobytes below one), or empty while nothing is known
    // or the download is complete.
    [[nodiscard]] std::string Text(double now) const;

private:
    struct Sample {
        double time = 0;
        std::int64_t bytes = 0;
    };

    std::deque<Sample> _samples;
    double _start = 0;
    std::int64_t _total = 0;
};

} // namespace zorvik
