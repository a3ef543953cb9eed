#include "patch/window/DownloadRate.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

constexpr std::int64_t MB = 1 << 20;

// Reports every tenth of a second at `bytesPerSecond`, from `from` to `to` seconds.
void Report(DownloadRate& rate, double from, double to, double bytesPerSecond, std::int64_t total,
            std::int64_t startBytes = 0) {
    for (double t = from; t <= to + 1e-9; t += 0.1)
        rate.Report(t, startBytes + static_cast<std::int64_t>(bytesPerSecond * (t - from)), total);
}

TEST(DownloadRate, KnowsNothingInItsFirstSecondThenAveragesTheLastSeconds) {
    DownloadRate rate;
    Report(rate, 0, 0.9, 2 * MB, 20 * MB);
    EXPECT_FALSE(rate.BytesPerSecond(0.9));
    EXPECT_EQ(rate.Text(0.9), "");
    Report(rate, 1.0, 2.0, 2 * MB, 20 * MB, 2 * MB);
    ASSERT_TRUE(rate.BytesPerSecond(2.0));
    EXPECT_NEAR(*rate.BytesPerSecond(2.0), 2.0 * MB, 0.05 * MB);
    EXPECT_NEAR(*rate.SecondsLeft(2.0), 8.0, 0.2);
    EXPECT_EQ(rate.Text(2.0), "2.0MB/s · 剩余 0:08");
    // A quicker spell moves the average only over the last seconds.
    Report(rate, 2.1, 6.0, 4 * MB, 40 * MB, 4 * MB);
    EXPECT_GT(*rate.BytesPerSecond(6.0), 3.5 * MB);
}

TEST(DownloadRate, AStallSlowsItDownAndARetryStartsAfresh) {
    DownloadRate rate;
    Report(rate, 0, 3, MB, 10 * MB);
    const double before = *rate.BytesPerSecond(3);
    EXPECT_LT(*rate.BytesPerSecond(5), before * 0.7) << "no report for two seconds";
    // The retry's downloader counts only what is still missing: a new total, fewer bytes done.
    rate.Report(10, 0, 7 * MB);
    EXPECT_FALSE(rate.BytesPerSecond(10.5)) << "the pause and the old bytes count for nothing";
    Report(rate, 10, 12, 512 * 1024, 7 * MB);
    EXPECT_NEAR(*rate.BytesPerSecond(12), 512 * 1024, 0.05 * MB);
    EXPECT_EQ(rate.Text(12), "512KB/s · 剩余 0:12");
    rate.Reset();
    EXPECT_EQ(rate.Text(12), "");
}

TEST(DownloadRate, ShowsNothingOnceComplete) {
    DownloadRate rate;
    Report(rate, 0, 2, MB, 2 * MB);
    EXPECT_EQ(rate.Text(2), "");
    EXPECT_EQ(DownloadRate().Text(5), "");
}

} // namespace

} // namespace zorvik
