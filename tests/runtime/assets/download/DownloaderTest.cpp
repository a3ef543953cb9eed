/*
 * Exercises the Downloader end to end: a test server serves chosen bodies, with a fault where a
 * test asks for one, and the files land in a temporary cache folder. In most tests Add registers a
 * body with the server and remembers it, Make builds a downloader whose hooks record progress and
 * errors in the fixture, and Run calls Begin and then steps the world until the download is over.
 * The checks then compare the cache with the remembered bodies and count the requests and byte
 * ranges the server saw. Several tests choose timeouts, sizes and concurrency so that one
 * particular order of events happens; those numbers belong together with the expected texts and
 * counts. The last parts cover a downloader that outlives its engine and files that are built from
 * patches.
 */
#include "runtime/assets/download/Downloader.h"

#include "DownloadTesting.h"
#include "FaultServer.h"
#include "runtime/assets/PlainPatchSink.h"
#include "runtime/assets/download/CacheNames.h"
#include "runtime/assets/download/PatchApplier.h"
#include "runtime/tasks/Task.h"
#include "support/LogRecorder.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace zorvik {

namespace {

using assets::download::Downloader;
using assets::download::DownloaderOptions;
using assets::download::DownloadFile;
using assets::download::DownloadProgress;
using assets::download::DownloadStatus;
using download_testing::Content;
using download_testing::Entry;
using download_testing::Fault;
using download_testing::FilesIn;
using testing::HasSubstr;

// One call of the error hook. The strings are owned, so a report can be read after the downloader
// that made it is gone.
struct ErrorReport {
    std::string fileName;
    std::string error;
};

// The flow's way of running a download.
tasks::Task<> BeginAndAwait(std::shared_ptr<Downloader> downloader, bool& resumed) {
    // Begin comes before the first suspension, and a caller checks its effects without stepping a
    // frame in between. The coroutine holds its own shared_ptr, so the downloader lives as long as
    // the wait; `resumed` is a reference, so the caller's variable must outlive the task.
    downloader->Begin();
    co_await downloader->WaitForCompletion();
    resumed = true;
}

// The hooks that Make installs capture this fixture, so a downloader must not report after the
// fixture is gone; the tests keep theirs in locals, which end earlier. The recorded progress and
// errors add up over several runs in one test, and a test that loops clears what it checks.
class DownloaderTest : public testing::Test {
protected:
    // Serves `body` under `name` and returns the entry that describes it.
    DownloadFile Add(const std::string& name, const std::string& body, Fault fault = Fault::None,
                     std::size_t at = 0) {
        // What `at` means depends on the fault: a byte offset for the truncating and stalling
        // ones, the number of failing requests for FailTimes.
        server.Serve(name, body, fault, at);
        // The body is remembered as the entry promises it, whatever the fault makes the server
        // send, so damaged bytes in the cache show up as a difference.
        bodies[name] = body;
        return Entry(server.Url(name), name, body);
    }

    std::shared_ptr<Downloader> Make(std::vector<DownloadFile> files, DownloaderOptions options = {}) {
        // A cache folder set by the test is kept; the patch tests and the unwritable-cache test
        // depend on that.
        if (options.cacheDir.empty())
            options.cacheDir = cache.Path();
        auto downloader = Downloader::Create(std::move(files), options);
        // Both hooks are in place before the caller gets the downloader and can call Begin, so no
        // early report is lost.
        downloader->SetProgressHook([this](std::int32_t totalCount, std::int32_t doneCount,
                                           std::int64_t totalBytes, std::int64_t doneBytes) {
            progress.push_back({totalCount, doneCount, totalBytes, doneBytes});
        });
        downloader->SetErrorHook([this](std::string fileName, std::string error) {
            errors.push_back({std::move(fileName), std::move(error)});
        });
        return downloader;
    }

    DownloadStatus Run(Downloader& downloader) {
        downloader.Begin();
        // This is an EXPECT because a fatal assertion needs a function that returns void. After a
        // timeout the status is still returned, and the caller's own check goes on from there.
        EXPECT_TRUE(download_testing::RunToEnd(world, downloader)) << "the download did not end";
        return downloader.Status();
    }

    // Every file in the cache folder is one that was served, with exactly the served bytes.
    void ExpectOnlyVerifiedFiles() {
        for (const auto& [name, bytes] : FilesIn(cache.Path())) {
            // Checked before the lookup below, since operator[] would insert an empty body for an
            // unknown name. A failure here leaves only this helper, not the calling test.
            ASSERT_TRUE(bodies.contains(name)) << name;
            // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of file
            // content.
            EXPECT_TRUE(bytes == bodies[name]) << name << " is in the cache with other bytes";
        }
    }

    // Declared first and so destroyed last: the world is still there while the other members go.
    testing_support::World world;
    download_testing::FaultServer server;
    testing_support::TempFolder cache;
    std::map<std::string, std::string> bodies;
    std::vector<DownloadProgress> progress;
    std::vector<ErrorReport> errors;
};

TEST_F(DownloaderTest, DownloadsEveryFileWithProgressInOrder) {
    std::vector<DownloadFile> files;
    // The sizes cover an empty file, a single byte, both sides of 4096 and bodies of up to about 3
    // MiB. With the 20 small files below that makes 7 + 20 = 27.
    const std::size_t sizes[] = {0, 1, 4095, 4096, 65536, 700 * 1024, 3 * 1024 * 1024 + 17};
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        files.push_back(Add("bundle" + std::to_string(i) + ".bin", Content(sizes[i], i)));
    for (int i = 0; i < 20; ++i)
        files.push_back(Add("small" + std::to_string(i), Content(1000 + i, 100 + i)));
    auto downloader = Make(files);
    ASSERT_EQ(downloader->TotalDownloadCount(), 27);
    std::int64_t total = 0;
    for (const auto& [name, body] : bodies)
        total += static_cast<std::int64_t>(body.size());
    ASSERT_EQ(downloader->TotalDownloadBytes(), total);

    bool resumed = false;
    auto task = BeginAndAwait(downloader, resumed);
    // No frame has been stepped yet, so the folder must be marked as in use by Begin itself, not
    // by the first update.
    EXPECT_TRUE(assets::download::IncomingInUse::Any(cache.Path())) << "cache clearing would take its files";
    // RunToEnd is called directly, not through Run, because the coroutine has already called
    // Begin.
    ASSERT_TRUE(download_testing::RunToEnd(world, *downloader));
    EXPECT_FALSE(assets::download::IncomingInUse::Any(cache.Path()));
    // One more frame gives the waiting coroutine a chance to resume, so the check below does not
    // depend on whether that happens in the very frame in which the download ends.
    world.Step();
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(task.IsSucceeded());

    EXPECT_EQ(downloader->Status(), DownloadStatus::Succeeded);
    EXPECT_TRUE(errors.empty());
    // Comparing the whole maps catches a missing file, an extra file and wrong bytes at once.
    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    EXPECT_TRUE(std::filesystem::is_empty(assets::download::IncomingFolder(cache.Path())));
    ASSERT_FALSE(progress.empty());
    // Transfers overlap, yet the reports must form one sequence: fixed totals, counts that never
    // go back, and a change in each report against the one before.
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].totalCount, 27);
        EXPECT_EQ(progress[i].totalBytes, total);
        EXPECT_LE(progress[i].doneBytes, total);
        if (i > 0) {
            EXPECT_GE(progress[i].doneCount, progress[i - 1].doneCount);
            EXPECT_GE(progress[i].doneBytes, progress[i - 1].doneBytes);
            EXPECT_NE(progress[i], progress[i - 1]) << "a report without a change";
        }
    }
    EXPECT_EQ(progress.back(), (DownloadProgress{27, 27, total, total}));
    // This includes bundle0.bin: an empty file is requested once like the others.
    for (const auto& [name, body] : bodies)
        EXPECT_EQ(server.Requests(name), 1) << name;
}

TEST_F(DownloaderTest, SaysWhoItIsAndAsksForTheFileAsStored) {
    auto downloader = Make({Add("bundle.bin", Content(5000, 7))});
    ASSERT_EQ(Run(*downloader), DownloadStatus::Succeeded);
    EXPECT_THAT(server.LastHeader("bundle.bin", "User-Agent"), testing::StartsWith("zorvik-launcher/"));
    // With a compressed body, the offsets of a Range request would count encoded bytes and not
    // match the bytes already on disk.
    EXPECT_EQ(server.LastHeader("bundle.bin", "Accept-Encoding"), "")
        << "resumed by byte ranges of the file itself";
}

TEST_F(DownloaderTest, AnEmptyListSucceedsAtOnce) {
    auto downloader = Make({});
    downloader->Begin();
    // The status is read without stepping a frame, so Begin has to settle an empty list on its
    // own.
    EXPECT_EQ(downloader->Status(), DownloadStatus::Succeeded);
    EXPECT_TRUE(progress.empty());
}

TEST_F(DownloaderTest, ABeginThatFailedStaysAFailureWhenAskedAgain) {
    DownloaderOptions options;
    // Zero transfers at once could never finish a file, so Begin throws; the status must record
    // that as well, for callers that look at it later.
    options.maxConcurrent = 0;
    auto downloader = Make({Add("bundle.bin", Content(5000, 7))}, options);
    EXPECT_THROW(downloader->Begin(), std::invalid_argument);
    EXPECT_EQ(downloader->Status(), DownloadStatus::Failed);

    // The second call neither throws nor starts over. It leaves the failed state as it is, and the
    // server sees no request from either call.
    downloader->Begin();
    EXPECT_EQ(downloader->Status(), DownloadStatus::Failed) << "not an empty success";
    EXPECT_TRUE(downloader->IsDone());
    EXPECT_EQ(server.Requests("bundle.bin"), 0);
}

// `label` becomes part of the test's name, so it may hold only characters that googletest accepts
// there: letters and digits, no spaces. `error` is a fragment of the expected message, not the
// whole of it.
struct FaultCase {
    const char* label;
    Fault fault;
    const char* error;
};

class DownloaderFaultTest : public DownloaderTest, public testing::WithParamInterface<FaultCase> {};

// Each fault, on every attempt: the file fails after its 3 further attempts, the healthy file beside it is
// cached, and nothing else is.
TEST_P(DownloaderFaultTest, FailsAfterEveryAttemptAndCachesOnlyVerifiedFiles) {
    const FaultCase& c = GetParam();
    auto good = Add("good.bin", Content(300 * 1024, 1));
    // Where the fault takes an offset, it strikes after 1 MiB of the 2 MiB body, in the middle of
    // the transfer.
    auto bad = Add("bad.bin", Content(2 * 1024 * 1024, 2), c.fault, 1024 * 1024);
    DownloaderOptions options;
    // A short timeout keeps the stalling cases quick, since they wait it out on each of four
    // attempts. The value also appears in the expected texts (\"0.2 seconds\"), so the two must
    // change together.
    options.stallTimeoutSeconds = 0.2;
    auto downloader = Make({good, bad}, options);
    testing_support::LogRecorder log;

    EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);

    // Four attempts give one report: the hook hears of a file when it is given up, not at each
    // failed try.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].fileName, "bad.bin");
    EXPECT_THAT(errors[0].error, HasSubstr(c.error));
    // The failure box names only the file, so the log says why.
    EXPECT_TRUE(log.Contains("Downloading bad.bin failed: " + errors[0].error));
    // The first attempt plus 3 further ones.
    EXPECT_EQ(server.Requests("bad.bin"), 4);
    EXPECT_EQ(FilesIn(cache.Path()).count("good.bin"), 1u);
    EXPECT_EQ(FilesIn(cache.Path()).count("bad.bin"), 0u);
    ExpectOnlyVerifiedFiles();
    EXPECT_LT(progress.back().doneCount, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloaderFaultTest,
    testing::Values(FaultCase{"NotFound", Fault::NotFound, "404"},
                    FaultCase{"ServerError", Fault::ServerError, "500"},
                    FaultCase{"Truncated", Fault::Truncate, "bytes remaining"},
                    FaultCase{"WrongHash", Fault::WrongBytes, "does not match the expected"},
                    FaultCase{"Endless", Fault::Endless, "more than the expected"},
                    FaultCase{"Stalled", Fault::Stall, "no data received for 0.2 seconds"},
                    FaultCase{"Dripping", Fault::Drip, "in 0.2 seconds, below 1024 bytes a second"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DownloaderTest, AResetConnectionIsAFailedAttempt) {
    // The connection is reset after 100 KiB of an announced 1 MiB. Unlike a clean early close,
    // this reaches the client as a socket error.
    download_testing::ResetServer reset(1 << 20, 100 * 1024);
    std::string body = Content(1 << 20, 3);
    auto downloader = Make({{reset.Url(), "reset.bin", 1 << 20, download_testing::Sha256Hex(body)}});

    EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].error, HasSubstr("reset"));
    // Connections are counted instead of requests; each of the four attempts has to open a new
    // one, since the last was reset.
    EXPECT_EQ(reset.Connections(), 4);
    // FilesIn looks only at regular files directly in the cache folder, so partial bytes kept in
    // the incoming folder do not count here.
    EXPECT_TRUE(FilesIn(cache.Path()).empty());
}

TEST_F(DownloaderTest, RetriesAFileThreeMoreTimes) {
    // These are the two sides of the limit. With 3 failures the fourth request brings the file;
    // with 4 the fourth fails too and no fifth is made. The server therefore sees 4 requests
    // either way.
    for (int failures : {3, 4}) {
        SCOPED_TRACE(failures);
        std::string name = "flaky" + std::to_string(failures);
        auto downloader = Make({Add(name, Content(5000, failures), Fault::FailTimes, failures)});
        EXPECT_EQ(Run(*downloader), failures == 3 ? DownloadStatus::Succeeded : DownloadStatus::Failed);
        EXPECT_EQ(server.Requests(name), 4);
        EXPECT_EQ(FilesIn(cache.Path()).count(name), failures == 3 ? 1u : 0u);
    }
}

TEST_F(DownloaderTest, ARetryResumesWithARangeOrStartsOverWhenTheServerIgnoresIt) {
    const std::size_t size = 3 * 1024 * 1024, cut = 1536 * 1024;
    auto ranged = Add("ranged.bin", Content(size, 4), Fault::TruncateOnce, cut);
    // This server answers the range request with the whole body. Appending that to the 1.5 MiB
    // already held would give 4.5 MiB, so the downloader has to start the file again from its
    // first byte.
    auto whole = Add("whole.bin", Content(size, 5), Fault::TruncateOnceIgnoreRange, cut);
    auto downloader = Make({ranged, whole});

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);

    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    // 1536 * 1024 gives \"bytes=1572864-\", the offset right after the last byte received.
    std::string resumeFrom = "bytes=" + std::to_string(cut) + "-";
    EXPECT_EQ(server.Ranges("ranged.bin"), (std::vector<std::string>{"", resumeFrom}));
    EXPECT_EQ(server.Ranges("whole.bin"), (std::vector<std::string>{"", resumeFrom}));
    // The bytes fetched twice for whole.bin are not counted twice: two files of 3 MiB end at
    // 6291456.
    EXPECT_EQ(progress.back().doneBytes, static_cast<std::int64_t>(2 * size));
}

// A server that drips a byte now and then never falls silent; below the low-speed floor for a stall period,
// the attempt ends all the same and the retry asks for the rest.
TEST_F(DownloaderTest, ADrippingTransferIsRetriedWithARange) {
    const std::size_t size = 1 << 20, cut = 4096;
    auto dripped = Add("dripped.bin", Content(size, 8), Fault::DripOnce, cut);
    DownloaderOptions options;
    options.stallTimeoutSeconds = 0.2;
    auto downloader = Make({dripped}, options);
    testing_support::LogRecorder log;

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);

    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    // The server records one entry per request, empty where no Range header came.
    auto ranges = server.Ranges("dripped.bin");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    ASSERT_THAT(ranges[1], testing::StartsWith("bytes="));
    // substr(6) skips \"bytes=\" and stoul stops at the dash. The offset may lie above the cut,
    // because bytes that dripped in before the attempt ended are kept too; hence a lower bound and
    // not an exact value.
    EXPECT_GE(std::stoul(ranges[1].substr(6)), cut) << "the bytes that came are kept";
}

// Under -v (debug lines) a stalled attempt leaves its own line, also when the retry then brings the file.
TEST_F(DownloaderTest, AStallThatARetryRescuesLeavesItsOwnDebugLine) {
    auto stalled = Add("stalled.bin", Content(1 << 20, 9), Fault::StallOnce, 1000);
    DownloaderOptions options;
    options.stallTimeoutSeconds = 0.2;
    auto downloader = Make({stalled}, options);
    testing_support::LogRecorder log;
    // The threshold is shared by the whole process, so it is set back right after the run. Run
    // uses no fatal assertion, so a failed download cannot skip that.
    base::Log::SetThreshold(base::Level::Debug);

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);
    base::Log::SetThreshold(base::Level::Info);

    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    std::vector<std::string> stalls;
    for (const auto& line : log.Lines())
        if (line.level == base::Level::Debug &&
            line.text.find("no data received for 0.2 seconds") != std::string::npos)
            stalls.push_back(line.text);
    ASSERT_EQ(stalls.size(), 1u) << testing::PrintToString(log.Texts());
    // The line names the URL, the offset the attempt started from, the HTTP status and the bytes
    // received, here the 1000 sent before the stall.
    EXPECT_THAT(stalls[0], testing::StartsWith("GET " + stalled.url + " from byte 0: 200, 1000 bytes"));
}

TEST_F(DownloaderTest, StartsNoNewFileAfterOneFailedForGood) {
    auto bad = Add("missing.bin", "x", Fault::NotFound);
    auto slow = Add("slow.bin", Content(1 << 20, 6), Fault::StallOnce, 1000);
    auto later = Add("later.bin", Content(100, 7));
    DownloaderOptions options;
    // With two slots, missing.bin and slow.bin occupy both and later.bin has to wait for one to
    // come free.
    options.maxConcurrent = 2;
    // missing.bin has to use up its four attempts while slow.bin is still stalled. With a much
    // shorter timeout slow.bin could stall out first and be retried, and the counts below would
    // change.
    options.stallTimeoutSeconds = 0.3;
    auto downloader = Make({bad, slow, later}, options);

    EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);

    // The transfer under way ran to its end without a retry; the file not yet started never started.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].fileName, "missing.bin");
    EXPECT_EQ(server.Requests("slow.bin"), 1);
    EXPECT_EQ(server.Requests("later.bin"), 0);
    EXPECT_EQ(server.Requests("missing.bin"), 4);
    ExpectOnlyVerifiedFiles();
}

TEST_F(DownloaderTest, RunsAtMostTenTransfersAtOnce) {
    std::vector<DownloadFile> files;
    for (int i = 0; i < 30; ++i)
        files.push_back(Add("f" + std::to_string(i), Content(2000, 200 + i)));
    // The first handlers wait for an eleventh request that must never come.
    server.HoldUntilInFlight(11, 0.5);
    auto downloader = Make(files);

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);

    // An exact value checks both directions: the default limit is reached, and it is not passed.
    EXPECT_EQ(server.MaxInFlight(), 10);
    EXPECT_EQ(FilesIn(cache.Path()).size(), 30u);
}

// Each running transfer may hold a half-filled piece of the pool; asked for more transfers than the pool can
// serve, the downloader runs no more than it can, instead of blocking its transfer thread for good.
TEST_F(DownloaderTest, RunsNoMoreTransfersThanItHasPiecesFor) {
    std::vector<DownloadFile> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(Add("p" + std::to_string(i), Content(2000, 300 + i)));
    // One more than the 31 expected below: the handlers hold their replies so that the transfers
    // overlap, and a 32nd would be noticed.
    server.HoldUntilInFlight(32, 0.5);
    DownloaderOptions options;
    options.maxConcurrent = 40;
    auto downloader = Make(files, options);

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);

    EXPECT_EQ(server.MaxInFlight(), 31);
    EXPECT_EQ(FilesIn(cache.Path()).size(), 40u);
}

TEST_F(DownloaderTest, AnUnwritableCacheIsAFailedAttemptWithItsErrorText) {
    std::ofstream(cache.Path() / "not-a-folder") << "x";
    DownloaderOptions options;
    // A path below a regular file cannot be created, even by root, which permission bits would not
    // ensure.
    options.cacheDir = cache.Path() / "not-a-folder" / "cache";
    auto downloader = Make({Add("a.bin", Content(100, 8))}, options);

    EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].error, HasSubstr("Not a directory"));
    // A disk error is retried like a network error, and each attempt reaches the server before it
    // fails.
    EXPECT_EQ(server.Requests("a.bin"), 4);
}

TEST_F(DownloaderTest, RefusesEntriesThatAreNoPlainCacheFile) {
    std::string body = Content(10, 9);
    server.Serve("evil", body);
    // Each entry breaks one rule: a path out of the cache, a reserved name, a malformed digest, a
    // negative size. The other fields are valid, so the refusal can come only from that one.
    for (DownloadFile entry :
         {DownloadFile{server.Url("evil"), "../evil", 10, download_testing::Sha256Hex(body)},
          DownloadFile{server.Url("evil"), ".incoming", 10, download_testing::Sha256Hex(body)},
          DownloadFile{server.Url("evil"), "evil", 10, "not a digest"},
          DownloadFile{server.Url("evil"), "evil", -1, download_testing::Sha256Hex(body)}}) {
        SCOPED_TRACE(entry.name);
        errors.clear();
        auto downloader = Make({entry});
        EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].fileName, entry.name);
    }
    // The refusal comes before any request, and it arrives through the error hook like other
    // failures, not as an exception.
    EXPECT_EQ(server.Requests("evil"), 0);
    // This is where \"../evil\" would have landed, one level above the cache folder.
    EXPECT_FALSE(std::filesystem::exists(cache.Path().parent_path() / "evil"));
    EXPECT_TRUE(FilesIn(cache.Path()).empty());
}

TEST_F(DownloaderTest, ANameListedTwiceIsFetchedOnce) {
    auto entry = Add("twice.bin", Content(2 << 20, 16));
    auto downloader = Make({entry, entry});
    // The duplicate is dropped when the downloader is made, so the totals are right before Begin.
    // Counted twice, progress could never reach the total.
    EXPECT_EQ(downloader->TotalDownloadCount(), 1);
    EXPECT_EQ(downloader->TotalDownloadBytes(), entry.size);

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);

    EXPECT_EQ(server.Requests("twice.bin"), 1);
    EXPECT_EQ(FilesIn(cache.Path()), bodies);
}

TEST_F(DownloaderTest, ContinuesTheTemporaryFilesOfAKilledRunAndDropsTheOthers) {
    const std::size_t size = 2 * 1024 * 1024, kept = 777 * 1024;
    auto resumed = Add("resumed.bin", Content(size, 10));
    auto whole = Add("whole.bin", Content(size, 11));
    auto incoming = assets::download::IncomingFolder(cache.Path());
    std::filesystem::create_directories(incoming);
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // downloader looks for them.
    std::ofstream(incoming / "resumed.bin", std::ios::binary) << bodies["resumed.bin"].substr(0, kept);
    // Whole but never renamed: checked again from its last byte.
    std::ofstream(incoming / "whole.bin", std::ios::binary) << bodies["whole.bin"];
    // This name is not in the list of files, so nothing will continue it; the empty incoming
    // folder at the end shows that it was removed.
    std::ofstream(incoming / "gone.bin") << "an old bundle";
    // A planted link must not lead the writes out of the cache.
    auto linked = Add("linked.bin", Content(5000, 15));
    testing_support::TempFolder elsewhere;
    std::ofstream(elsewhere.Path() / "target") << "keep me";
    std::filesystem::create_symlink(elsewhere.Path() / "target", incoming / "linked.bin");
    auto downloader = Make({resumed, whole, linked});

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);

    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    EXPECT_EQ(FilesIn(elsewhere.Path()), (std::map<std::string, std::string>{{"target", "keep me"}}));
    // Following the link would have found the 7 bytes of \"keep me\" and asked for \"bytes=7-\". A
    // request without a range shows that the link was not taken for a partial file.
    EXPECT_EQ(server.Ranges("linked.bin"), (std::vector<std::string>{""}));
    EXPECT_EQ(server.Ranges("resumed.bin"),
              (std::vector<std::string>{"bytes=" + std::to_string(kept) + "-"}));
    // A range that starts at the file's size would hold no bytes and be refused as unsatisfiable,
    // so the last byte is fetched again: \"bytes=2097151-\" for 2 MiB.
    EXPECT_EQ(server.Ranges("whole.bin"),
              (std::vector<std::string>{"bytes=" + std::to_string(size - 1) + "-"}));
    EXPECT_TRUE(std::filesystem::is_empty(incoming));
}

TEST_F(DownloaderTest, AStaleTemporaryFileWithOtherBytesIsFetchedAgainWhole) {
    const std::size_t size = 1024 * 1024;
    auto entry = Add("file.bin", Content(size, 12));
    auto incoming = assets::download::IncomingFolder(cache.Path());
    std::filesystem::create_directories(incoming);
    std::ofstream(incoming / "file.bin", std::ios::binary) << Content(size / 2, 99);
    auto downloader = Make({entry});

    EXPECT_EQ(Run(*downloader), DownloadStatus::Succeeded);

    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    // The first attempt trusts the half on disk and asks for the rest from 524288, and the hash
    // then fails. The retry must drop the old bytes, or each further attempt would fail in the
    // same way.
    EXPECT_EQ(server.Ranges("file.bin"), (std::vector<std::string>{"bytes=524288-", ""}));
}

// A file whose body arrives whole in one piece never passes through a temporary name: it is checked in memory
// first, and only a match takes the cache name, over a damaged copy there and past an empty leftover of a
// killed run.
TEST_F(DownloaderTest, AFileThatArrivesInOnePieceIsCheckedBeforeItTakesItsName) {
    auto damaged = Add("damaged.bin", Content(64 * 1024, 40));
    auto left = Add("left.bin", Content(64 * 1024, 41));
    auto bad = Add("bad.bin", Content(64 * 1024, 42), Fault::WrongBytes);
    std::ofstream(cache.Path() / "damaged.bin", std::ios::binary) << "a damaged copy";
    auto incoming = assets::download::IncomingFolder(cache.Path());
    std::filesystem::create_directories(incoming);
    std::ofstream(incoming / "left.bin").close();
    auto downloader = Make({damaged, left, bad});

    EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].fileName, "bad.bin");
    EXPECT_THAT(errors[0].error, HasSubstr("does not match the expected"));
    EXPECT_EQ(server.Requests("bad.bin"), 4);
    // The leftover is empty, so there is nothing to continue and the file is asked for without a
    // range.
    EXPECT_EQ(server.Ranges("left.bin"), (std::vector<std::string>{""}));
    // The bad file must not be in the cache, so it is taken out of the expected set before the
    // maps are compared.
    bodies.erase("bad.bin");
    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    EXPECT_TRUE(std::filesystem::is_empty(incoming));
}

// The hook's byte fields are 64-bit: a declared total above 4 GiB reaches it whole.
TEST_F(DownloaderTest, CarriesTotalsAbove4GiBWhole) {
    // This is 5368709123. Cut to 32 bits it would become 1073741827, so a narrowing anywhere on
    // the way to the hook would show.
    constexpr std::int64_t huge = (std::int64_t{5} << 30) + 3;
    auto small = Add("small.bin", Content(1000, 13));
    server.Serve("huge.bin", "short", Fault::None);
    // The digest is well-formed but made up, so the entry passes the first checks and fails on its
    // size. The server holds only 5 bytes, which spares the test a real 5 GiB transfer.
    auto downloader = Make({small, {server.Url("huge.bin"), "huge.bin", huge, std::string(64, 'a')}});
    EXPECT_EQ(downloader->TotalDownloadBytes(), huge + 1000);

    EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);

    ASSERT_FALSE(progress.empty());
    // One of two files is done, with its 1000 bytes; the failed one adds nothing to the done bytes
    // but stays in the totals.
    EXPECT_EQ(progress.back(), (DownloadProgress{2, 1, huge + 1000, 1000}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].error, HasSubstr("announced 5 bytes instead of 5368709123"));
}

// Sizes the server contradicts fail their file at once, without further attempts; a file holds on disk no
// more than the bytes it has received, whatever size it is meant to reach.
TEST_F(DownloaderTest, SizesAreCheckedBeforeTheyCostAnything) {
    struct Case {
        const char* label;
        std::size_t served;
        std::int64_t listed;
        const char* error;
    };
    const Case cases[] = {
        {"announced longer", 2000, 1000, "the server announced 2000 bytes instead of 1000"},
        {"announced shorter", 1000, 2000, "the server announced 1000 bytes instead of 2000"},
        {"announced empty", 0, 10, "the server announced 0 bytes instead of 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        errors.clear();
        // Turns the label into a file name by replacing its first space: \"announced longer\"
        // becomes \"announced-longer.bin\".
        std::string name = std::string(c.label).replace(std::string_view(c.label).find(' '), 1, "-") + ".bin";
        DownloadFile entry = Add(name, Content(c.served, 50));
        // Only the size is changed; the digest still fits the served body, so the size check alone
        // must reject the file.
        entry.size = c.listed;
        auto downloader = Make({entry});
        EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0].error, HasSubstr(c.error));
        // One request and not four: another attempt would get the same announcement.
        EXPECT_EQ(server.Requests(name), 1);
        EXPECT_EQ(FilesIn(cache.Path()).count(name), 0u);
    }

    const std::size_t size = 16 << 20, sent = 1 << 20;
    auto big = Add("big.bin", Content(size, 51), Fault::Truncate, sent);
    DownloaderOptions options;
    // Without further attempts, the temporary file stays as the single cut transfer left it. It is
    // kept after the failure, so a later run can continue it.
    options.retries = 0;
    auto downloader = Make({big}, options);
    EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);
    struct stat held {};
    ASSERT_EQ(stat((assets::download::IncomingFolder(cache.Path()) / "big.bin").c_str(), &held), 0);
    EXPECT_LE(held.st_size, static_cast<off_t>(sent));
    // st_blocks counts units of 512 bytes and so shows space that was reserved without changing
    // st_size. The limit is 1 MiB plus 64 KiB for the file system's rounding; reserving the full
    // 16 MiB would go far beyond it.
    EXPECT_LE(held.st_blocks * 512, static_cast<blkcnt_t>(sent + (64 << 10))) << "space reserved ahead";
}

// Mounts a 1 MiB tmpfs over the cache folder, so that writes fail for real with a full disk. Where
// mounting is not permitted the test is skipped.
class FullDiskTest : public DownloaderTest {
protected:
    void SetUp() override {
        if (mount("tmpfs", cache.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk case needs root and mount rights";
        mounted = true;
    }
    void TearDown() override {
        // googletest runs TearDown after a skip in SetUp too, hence the flag. The detaching
        // unmount works even while a file in it is still open, and it has to come before the
        // fixture removes the folder.
        if (mounted)
            umount2(cache.Path().c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_F(FullDiskTest, AFullDiskIsAFailedAttemptWithItsErrorText) {
    std::vector<std::vector<DownloadFile>> cases;
    cases.push_back({Add("large.bin", Content(2 * 1024 * 1024, 14))});
    std::vector<DownloadFile> many;
    // 40 files of 64 KiB make 2.5 MiB: each fits into the 1 MiB alone, but together they do not.
    // The first case is the opposite, one file that can never fit.
    for (int i = 0; i < 40; ++i)
        many.push_back(Add("part" + std::to_string(i), Content(64 * 1024, 300 + i)));
    cases.push_back(many);
    for (auto& files : cases) {
        SCOPED_TRACE(files.front().name);
        errors.clear();
        auto downloader = Make(files);
        EXPECT_EQ(Run(*downloader), DownloadStatus::Failed);
        // Several transfers may run into the full disk together, yet one error is reported for the
        // whole download.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0].error, HasSubstr("No space left on device"));
        ExpectOnlyVerifiedFiles();
    }
}

} // namespace

namespace {

// The launcher keeps its last downloader for the life of the process, which can outlast the engine it began
// in.
TEST(DownloaderLifetimeTest, ADownloaderOutlivingItsEngineLeavesTheNextEngineAlone) {
    download_testing::FaultServer server;
    testing_support::TempFolder cache;
    std::string body = Content(1 << 20, 40);
    // The stall holds the transfer open after 1000 bytes, so the download is still under way when
    // the first world ends.
    server.Serve("held.bin", body, Fault::Stall, 1000);
    std::shared_ptr<Downloader> downloader;
    {
        testing_support::World first;
        downloader = Downloader::Create({Entry(server.Url("held.bin"), "held.bin", body)}, {cache.Path()});
        downloader->Begin();
        first.Step();
    }
    testing_support::World second;
    int runs = 0;
    second.Engine().AddSystem(engine::Engine::Phase::Update, [&] { ++runs; });
    // The downloader is destroyed while the second engine is the live one. Its cleanup must not
    // touch that engine's systems: if it removed the counter registered above, `runs` would stay
    // below 2.
    downloader.reset();
    second.Step();
    second.Step();
    EXPECT_EQ(runs, 2);
}

} // namespace

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A path that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The spans only view the two strings, which outlive the call; the finished patch is copied into a
// string of its own, so the server can serve it like any body.
std::string Patch(const std::string& from, const std::string& to) {
    auto bytes = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    return AsText(assets::download::MakePatch(bytes(from), bytes(to)));
}

// A file of rows, and the same with a few rows changed.
std::string Rows(int changed) {
    std::string text;
    // Rows 1, 5001, 10001 and 15001 change, 4 of 20000, and only when `changed` is not zero. Its
    // value goes into the text, so Rows(1), Rows(2) and Rows(7) differ from each other as well as
    // from Rows(0).
    for (int row = 0; row < 20000; ++row)
        text += row % 5000 == 1 && changed ? fmt::format("row {} changed {}\n", row, changed)
                                           : fmt::format("row {}: {} gold\n", row, row * 7 % 1000);
    return text;
}

// A file with a patch is fetched as the patch, applied onto the old file in the cache and checked like a
// whole file; any failure of the patch falls back to the whole file, with one warning that says why, and the
// total grows from the patch's size to the file's.
TEST_F(DownloaderTest, APatchMakesTheFileAndABrokenOneGivesWayToTheWholeFile) {
    const std::string old = Rows(0);
    const std::string updated = Rows(1);
    const std::string patch = Patch(old, updated);
    // The patch has to be far smaller than the file, or the checks on the totals could not tell
    // the two sizes apart.
    ASSERT_LT(patch.size() * 20, updated.size());
    struct Case {
        std::string name;
        std::string served;
        Fault fault;
        // Written to the cache as the old file; none when empty.
        std::string oldFile;
        // The digest listed for the patch; when empty, the digest of the bytes in `served` is
        // listed.
        std::string listedSha;
        // A fragment of the expected warning. When empty, the patch must succeed and the whole
        // file must not be requested.
        std::string warning;
        // The patch says which file it applies to.
        bool namesOldFile = false;
    };
    const std::string bad(64, '0');
    // Two rows use the same wrong old file, Rows(7). Without the old file's digest the failure can
    // only be put down to the patch; with it, the message can name the old file. The \"wrong
    // hash\" result row serves a sound patch with a correct digest that leads to Rows(2), so only
    // the check of the finished file can catch it.
    const Case cases[] = {
        {"applies", patch, Fault::None, old, "", ""},
        {"truncated", patch, Fault::Truncate, old, "", "transfer closed with "},
        {"missing on the server", patch, Fault::NotFound, old, "", "returned error: 404"},
        {"another old file", patch, Fault::None, Rows(7), "", "the patch is damaged ("},
        {"a damaged old file, told", patch, Fault::None, Rows(7), "", "is damaged, not the patch", true},
        {"result with a wrong hash", Patch(old, Rows(2)), Fault::None, old,
         download_testing::Sha256Hex(Patch(old, Rows(2))), "the patched file's SHA-256 "},
        {"patch with a wrong hash", patch, Fault::None, old, bad, "the patch's SHA-256 "},
        {"old file not in the cache", patch, Fault::None, "", "", "cannot open "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing_support::TempFolder folder;
        // The row's index makes the name unique, from table-0.bundle on, so the request counts of
        // one row do not mix with another's.
        std::string name = "table-" + std::to_string(&test - cases) + ".bundle";
        DownloadFile file = Add(name, updated);
        std::string patchName = name + ".patch";
        server.Serve(patchName, test.served, test.fault, test.served.size() / 2);
        std::filesystem::path oldPath = folder.Path() / "old.bundle";
        if (!test.oldFile.empty())
            WriteFile(oldPath, test.oldFile);
        file.patch = assets::download::DownloadPatch{
            server.Url(patchName),
            patchName,
            static_cast<std::int64_t>(test.served.size()),
            test.listedSha.empty() ? download_testing::Sha256Hex(test.served) : test.listedSha,
            oldPath,
            test.namesOldFile ? download_testing::Sha256Hex(old) : ""};
        progress.clear();
        testing_support::LogRecorder log;
        auto downloader = Make({file}, {folder.Path() / "cache"});
        // Before the start the patch's size is counted, also in the rows where the patch will
        // fail.
        EXPECT_EQ(downloader->TotalDownloadBytes(), static_cast<std::int64_t>(test.served.size()));
        ASSERT_EQ(Run(*downloader), DownloadStatus::Succeeded);
        EXPECT_EQ(ReadFile(folder.Path() / "cache" / name), updated);
        // A failed patch is not tried again, not even after a cut transfer or a 404; the whole
        // file takes its place at once.
        EXPECT_EQ(server.Requests(patchName), 1);
        EXPECT_EQ(server.Requests(name), test.warning.empty() ? 0 : 1);
        std::vector<std::string> warnings;
        for (const auto& line : log.Lines())
            if (line.level == base::Level::Warning)
                warnings.push_back(line.text);
        if (test.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            EXPECT_EQ(progress.back().totalBytes, static_cast<std::int64_t>(test.served.size()));
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_THAT(warnings[0],
                        testing::StartsWith("The patch " + patchName + " for " + name + " failed ("));
            EXPECT_THAT(warnings[0], HasSubstr(test.warning));
            EXPECT_THAT(warnings[0], testing::EndsWith("); downloading the whole file"));
            // The file's size replaces the patch's in the total and is not added to it, so the
            // done bytes can still meet the total at the end.
            EXPECT_EQ(progress.back().totalBytes, static_cast<std::int64_t>(updated.size()));
        }
        EXPECT_EQ(progress.back().doneBytes, progress.back().totalBytes);
        // The half-made result of a patch must be gone after a success and after a failure alike.
        EXPECT_FALSE(std::filesystem::exists(assets::download::IncomingFolder(folder.Path() / "cache") /
                                             ".patched" / name));
    }
}

// A patch over plain bytes goes to the sink the options name (the asset layer's), on the disk pool; without
// one it is not tried, and a failed one gives way to the whole file like any patch.
TEST_F(DownloaderTest, APlainPatchNeedsItsSinkAndGivesWayToTheWholeFile) {
    const std::string updated = Rows(3);
    for (bool withSink : {false, true}) {
        SCOPED_TRACE(withSink ? "with a sink" : "without one");
        testing_support::TempFolder folder;
        std::string name = withSink ? "with.bundle" : "without.bundle";
        DownloadFile file = Add(name, updated);
        std::string patchName = name + ".plain.patch";
        // These bytes are no patch at all, but size and digest are listed correctly, so the
        // transfer passes and the sink is what rejects them.
        const std::string patch(100, 'p');
        server.Serve(patchName, patch, Fault::None, 0);
        WriteFile(folder.Path() / "old.bundle", Rows(0));
        file.patch = assets::download::DownloadPatch{
            server.Url(patchName),        patchName, 100, download_testing::Sha256Hex(patch),
            folder.Path() / "old.bundle", "",        true};
        DownloaderOptions options{folder.Path() / "cache"};
        // Counts the sinks made. It is captured by reference and declared before the downloader,
        // so it outlives the callback.
        int made = 0;
        if (withSink)
            options.plainPatchSink = [&made](std::filesystem::path temporary, std::filesystem::path final,
                                             const DownloadFile& entry,
                                             assets::download::DiskForEach forEach) {
                ++made;
                return assets::MakePlainPatchSink(std::move(temporary), std::move(final), entry,
                                                  std::move(forEach));
            };
        testing_support::LogRecorder log;
        auto downloader = Make({file}, options);
        // Without a sink the patch is ruled out from the start, so the total is the file's size
        // before Begin, not only after a fallback.
        EXPECT_EQ(downloader->TotalDownloadBytes(),
                  withSink ? 100 : static_cast<std::int64_t>(updated.size()));
        ASSERT_EQ(Run(*downloader), DownloadStatus::Succeeded);
        EXPECT_EQ(ReadFile(folder.Path() / "cache" / name), updated);
        EXPECT_EQ(made, withSink ? 1 : 0);
        EXPECT_EQ(server.Requests(patchName), withSink ? 1 : 0);
        // The whole file is fetched in both rounds: once because the patch was never tried, once
        // because it failed.
        EXPECT_EQ(server.Requests(name), 1);
        std::vector<std::string> warnings;
        for (const auto& line : log.Lines())
            if (line.level == base::Level::Warning)
                warnings.push_back(line.text);
        // Passing over a patch for want of a sink is no failure and leaves no warning; only the
        // patch that was tried and rejected does.
        ASSERT_EQ(warnings.size(), withSink ? 1u : 0u);
        if (withSink) {
            EXPECT_THAT(warnings[0], HasSubstr("not a patch over plain bytes (bad magic)"));
        }
    }
}

} // namespace

} // namespace zorvik
