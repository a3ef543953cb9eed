#include "runtime/assets/download/ProgressLedger.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using assets::download::DownloadProgress;
using assets::download::ProgressLedger;

TEST(ProgressLedgerTest, CountsAbove4GiBAndNeverGoesBack) {
    constexpr std::int64_t gib = std::int64_t{1} << 30;
    ProgressLedger ledger({3 * gib, 3 * gib, 5});
    EXPECT_EQ(ledger.Totals(), (DownloadProgress{3, 0, 6 * gib + 5, 0}));

    ledger.Hold(0, 2 * gib);
    ledger.Hold(1, 3 * gib - 1);
    EXPECT_EQ(ledger.Read(), (DownloadProgress{3, 0, 6 * gib + 5, 5 * gib - 1}));
    // A retry that starts over holds less for a while; the report stays where it was.
    ledger.Hold(0, 1024);
    EXPECT_EQ(ledger.Read().doneBytes, 5 * gib - 1);
    // A server sending too much never pushes a file past its size.
    ledger.Hold(2, 50);
    ledger.Complete(0);
    ledger.Complete(1);
    ledger.Complete(2);
    EXPECT_EQ(ledger.Read(), (DownloadProgress{3, 3, 6 * gib + 5, 6 * gib + 5}));
}

} // namespace

} // namespace zorvik
