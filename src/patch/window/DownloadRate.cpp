#include "patch/window/DownloadRate.h"

#include <cmath>
#include <fmt/format.h>

namespace zorvik {

namespace {

constexpr double Megabyte = 1048576;
constexpr double Kilobyte = 1024;
// Longer than this reads as "a very long time"; the figure stops growing.
constexpr double LongestShown = 99 * 3600 + 59 * 60 + 59;

std::string Speed(double bytesPerSecond) {
    if (bytesPerSecond >= Megabyte)
        return fmt::format("{:.1f}MB/s", bytesPerSecond / Megabyte);
    return fmt::format("{:.0f}KB/s", std::max(bytesPerSecond / Kilobyte, 1.0));
}

std::string Duration(double seconds) {
    const auto whole = static_cast<long long>(std::lround(std::min(seconds, LongestShown)));
    if (whole >= 3600)
        return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

} // namespace

void DownloadRate::Report(double now, std::int64_t doneBytes, std::int64_t totalBytes) {
    if (!_samples.empty() && (totalBytes != _total || doneBytes < _samples.back().bytes))
        Reset();
    if (_samples.empty())
        _start = now;
    _total = totalBytes;
    _samples.push_back({now, doneBytes});
    // One sample older than the span is kept, so that the span is always covered.
    while (_samples.size() > 2 && _samples[1].time <= now - AverageSeconds)
        _samples.pop_front();
}

void DownloadRate::Reset() {
    _samples.clear();
    _total = 0;
}

std::optional<double> DownloadRate::BytesPerSecond(double now) const {
    if (_samples.empty() || now - _start < WarmUpSeconds)
        return std::nullopt;
    const Sample& oldest = _samples.front();
    const double span = now - oldest.time;
    if (!(span > 0))
        return std::nullopt;
    // Until now, not until the last report: a stalled download slows down on the screen too.
    return double(_samples.back().bytes - oldest.bytes) / span;
}

std::optional<double> DownloadRate::SecondsLeft(double now) const {
    const std::optional<double> speed = BytesPerSecond(now);
    if (!speed || !(*speed > 0))
        return std::nullopt;
    return double(std::max<std::int64_t>(_total - _samples.back().bytes, 0)) / *speed;
}

std::string DownloadRate::Text(double now) const {
    if (_samples.empty() || _samples.back().bytes >= _total)
        return {};
    const std::optional<double> speed = BytesPerSecond(now);
    const std::optional<double> left = SecondsLeft(now);
    if (!speed)
        return {};
    if (!left)
        return Speed(*speed);
    return fmt::format("{} · 剩余 {}", Speed(*speed), Duration(*left));
}

} // namespace zorvik
