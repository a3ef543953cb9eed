// The patch flow from the package version to the home scene, against content built by the real content tool
// and served from loopback, with no bundle built into the app.

#include "PatchFlowFixture.h"
#include "SigningKeys.h"
#include "hotupdate/FsmLoadHotUpdateDll.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/states/FsmClearCache.h"
#include "patch/states/FsmCreateDownloader.h"
#include "patch/states/FsmDownloadFiles.h"
#include "patch/states/FsmInitialize.h"
#include "patch/states/FsmPatchDone.h"
#include "patch/states/FsmUpdateManifest.h"
#include "patch/states/FsmUpdateVersion.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/remote/PackageRemote.h"
#include "runtime/assets/remote/ResourceDownloaderOperation.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/assets/trust/SignedStatement.h"
#include "runtime/web/WebSystem.h"
#include "support/TypeOf.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zorvik {

namespace {

using namespace testing_support;
using ::testing::ElementsAre;

// Names the server folder the release lies in. The package version inside that folder is "v1", a
// separate value.
constexpr const char* ResourceVersion = "1.0.3";

// Builds a real release into a temporary folder and serves each of its files under the path the
// flow requests. A test can replace a single route to damage one file, while the copy on disk
// stays intact for a later repair.
class PatchDownloadFlow : public PatchFlowFixture {
protected:
    PatchDownloadFlow() {
        BuildTestContent(content / "source", content / "out");
        // Building the content can mark the test as skipped. The release folder may then be
        // absent, and the directory_iterator below would throw on it.
        if (IsSkipped())
            return;
        // A force-update version of 0.0.0 lies below the app's 1.1.7, so the flow gets past that
        // check.
        ServeVersionFiles(ResourceVersion, "0.0.0");
        std::filesystem::path root =
            content / "out" / "server" / "CDN" / "PC" / "DefaultPackage" / "Default" / ResourceVersion;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            std::string name = entry.path().filename().string();
            // Remembered so that BundleRequests can later ask the server about each file by name.
            remoteFiles.push_back(name);
            server.Serve(RemotePath(name), ReadText(entry.path()));
        }
    }

    // The downloader works on threads of its own, so frames are spaced out while it runs; bounded by a count
    // of frames, with frame time far below the download's own time-outs.
    bool StepUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < 5000 && !done(); ++frame) {
            // Replies are polled before the frame, so one that has come in can be handled by the
            // current state in the same pass.
            web::WebSystem::Instance().Poll(std::chrono::milliseconds(1));
            world.Step(0.001);
            // Skips the sleep once the condition holds. The condition is evaluated more than once
            // per pass, so callers must pass one without side effects.
            if (!done())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Turns "DefaultPackage.version" into
    // "/CDN/PC/DefaultPackage/Default/1.0.3/DefaultPackage.version".
    [[nodiscard]] static std::string RemotePath(const std::string& file) {
        return ServerPath(std::string(ResourceVersion) + "/" + file);
    }
    // Dereferences the package and its active manifest unchecked, so call it only once the flow
    // has a manifest, for example after RunToFoundFiles. The reference belongs to the package;
    // copy out whatever has to outlive a retry.
    [[nodiscard]] const assets::PackageManifest& Manifest() const {
        return *assets::AssetSystem::TryGetPackage("DefaultPackage")->ActiveManifest();
    }
    // Takes the bundle's FileName, not its Name. The path is only composed, so it can also serve
    // to check that a file is absent.
    [[nodiscard]] std::filesystem::path CachedBundle(std::string_view fileName) const {
        return builtinFiles / "cache" / "DefaultPackage" / "bundles" / fileName;
    }
    // Gives the whole history since the fixture was constructed, oldest first. It is empty before
    // the flow has sent a tip, so conditions that use back() test for that first.
    [[nodiscard]] std::vector<std::string> Tips() const {
        std::vector<std::string> tips;
        for (const auto& message : messages.All<PatchEventDefine::PatchStatesChange>())
            tips.push_back(message.Tips);
        return tips;
    }
    [[nodiscard]] int BundleRequests() const {
        int count = 0;
        // Bundles are recognized by name: either ".bundle" occurs in it or it has no dot at all.
        // "DefaultPackage_v1.json" fits neither case and is not counted.
        for (const auto& name : remoteFiles)
            if (name.find(".bundle") != std::string::npos || name.find('.') == std::string::npos)
                count += server.RequestCount(RemotePath(name));
        return count;
    }
    // Runs the flow up to the question whether to download.
    void RunToFoundFiles() {
        // A failed ASSERT in this helper returns only from the helper; the calling test goes on
        // with its next line.
        Run(assets::EPlayMode::HostPlayMode);
        ASSERT_TRUE(StepUntil([&] { return messages.Count<PatchEventDefine::FoundUpdateFiles>() > 0; }));
    }
    void ConfirmDownload() {
        // Confirm looks a box up by its text. Passing the text of the only box shown spares the
        // test from knowing how the question is worded, and with a second box the choice would be
        // ambiguous.
        ASSERT_EQ(ShownBoxes().size(), 1u);
        Confirm(ShownBoxes().front());
    }

    // Has to live as long as the test, since some tests read the undamaged files from it again to
    // repair a route.
    TempFolder content;
    std::vector<std::string> remoteFiles;
};

// The cache lock as another launcher holds it: a lock of its own open file, which conflicts with the
// package's as another process's would.
class OtherLauncher {
public:
    explicit OtherLauncher(const std::filesystem::path& lockFile) {
        // The lock is taken before the flow runs, so the cache folder may not exist yet, and
        // open() creates the file but no folders.
        std::filesystem::create_directories(lockFile.parent_path());
        // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy
        // would keep the lock held after Quit.
        _fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // LOCK_NB makes a lock that is already taken fail at once instead of blocking the test.
        if (_fd < 0 || flock(_fd, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot take the cache lock");
    }
    ~OtherLauncher() { Quit(); }
    void Quit() {
        // Closing the descriptor releases the lock. The exchange leaves -1 behind, so the
        // destructor after an explicit Quit does not close a number that may by then belong to
        // another file.
        if (_fd >= 0)
            close(std::exchange(_fd, -1));
    }

private:
    // A negative value means that nothing is open.
    int _fd = -1;
};

TEST_F(PatchDownloadFlow, WhileAnotherLauncherHoldsTheCacheTheFlowWaitsWithItsTipThenGoesOn) {
    const std::filesystem::path cache = builtinFiles / "cache" / "DefaultPackage";
    // Taken before Run, so the package finds the cache in use at its first attempt.
    OtherLauncher other(cache / ".lock");
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(
        StepUntil([&] { return !Tips().empty() && Tips().back() == "等待另一个启动器释放资源缓存！"; }));
    // 100 frames of 0.1 s are ten seconds of game time with the lock held. The state must neither
    // give up, show a box nor ask the server for the package version, and the notice must be
    // logged once and not per frame.
    for (int frame = 0; frame < 100; ++frame)
        world.Step(0.1);
    EXPECT_TRUE(InState<FsmInitialize>());
    EXPECT_TRUE(ShownBoxes().empty());
    EXPECT_EQ(server.RequestCount(RemotePath("DefaultPackage.version")), 0);
    EXPECT_EQ(world.Log().Count("Another launcher is using the package cache " + cache.string() +
                                "; waiting until it is done"),
              1u);

    // Nothing is confirmed after this: the waiting state has to notice the free lock by itself.
    other.Quit();
    ASSERT_TRUE(StepUntil([&] { return messages.Count<PatchEventDefine::FoundUpdateFiles>() > 0; }));
    // The exact list also shows that the first tip is not repeated, so the wait goes on within the
    // state instead of entering it again.
    EXPECT_THAT(Tips(), ElementsAre("初始化资源包！", "等待另一个启动器释放资源缓存！",
                                    "获取最新的资源版本 !", "更新资源清单！", "创建补丁下载器！"));
    EXPECT_TRUE(world.Log().Contains("The package cache " + cache.string() + " is free now"));
}

TEST_F(PatchDownloadFlow, AnEmptyCachedManifestOfTheSavedVersionIsNoDeadEnd) {
    const std::filesystem::path cache = builtinFiles / "cache" / "DefaultPackage";
    std::filesystem::create_directories(cache / "manifests");
    // The saved version equals the one the server offers, so a cache that trusted the manifest's
    // file name alone would find v1 already present.
    std::ofstream(cache / "PackageVersion.txt") << "v1";
    // Opening the stream is enough to create a file of zero bytes.
    std::ofstream(cache / "manifests" / "DefaultPackage_v1.json");
    RunToFoundFiles();
    EXPECT_EQ(messages.Count<PatchEventDefine::InitializeFailed>(), 0u);
    EXPECT_EQ(Manifest().PackageVersion, "v1");
    // The single request proves that the empty file was not accepted as the manifest and a real
    // one was fetched.
    EXPECT_EQ(server.RequestCount(RemotePath("DefaultPackage_v1.json")), 1);
}

// What killed runs leave under bundles/.incoming and temp/ goes with the cache clearing.
TEST_F(PatchDownloadFlow, TheClearingRemovesStaleIncomingAndTempFiles) {
    RunToFoundFiles();
    ConfirmDownload();
    ASSERT_TRUE(StepUntil([&] { return InState<FsmPatchDone>(); }));
    const std::filesystem::path cache = builtinFiles / "cache" / "DefaultPackage";
    // Planted only after FsmPatchDone is reached, because the flow's own clearing comes before
    // that state and the clearing started below is the one under test. A stream creates no
    // folders, so both must already exist.
    std::ofstream(cache / "bundles" / ".incoming" / "gone_0123.bundle") << "half a bundle";
    std::ofstream(cache / "temp" / "DefaultPackage_v0.json.77.0.part") << "half a manifest";

    auto clearing = assets::ClearUnusedCacheFilesAsync(*assets::AssetSystem::TryGetPackage("DefaultPackage"));
    ASSERT_TRUE(StepUntil([&] { return clearing->IsDone(); }));
    EXPECT_EQ(clearing->Status(), assets::EOperationStatus::Succeed) << clearing->Error();
    EXPECT_TRUE(std::filesystem::is_empty(cache / "bundles" / ".incoming"));
    EXPECT_TRUE(std::filesystem::is_empty(cache / "temp"));
    // The one extra entry is the .incoming folder: with three bundles the listing has to hold four
    // entries.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache / "bundles"), {}),
              static_cast<std::ptrdiff_t>(Manifest().Bundles.size() + 1))
        << "the bundles and the incoming folder stay";
}

TEST_F(PatchDownloadFlow, EscQuitsWhileWaitingForTheCache) {
    OtherLauncher other(builtinFiles / "cache" / "DefaultPackage" / ".lock");
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(
        StepUntil([&] { return !Tips().empty() && Tips().back() == "等待另一个启动器释放资源缓存！"; }));
    world.Step(0.1);
    // Checked after a frame without the key, so that the quit request below can only stem from the
    // key press.
    EXPECT_FALSE(world.Engine().App().quitRequested);
    // The press has to come before the step, since the input is read during a frame.
    world.Engine().Input().Press(engine::Key::Escape);
    world.Step(0.1);
    EXPECT_TRUE(world.Engine().App().quitRequested);
}

TEST_F(PatchDownloadFlow, FindsTheVersionUsesItForTheManifestAndAsksBeforeDownloadingAnything) {
    RunToFoundFiles();
    EXPECT_EQ(PatchManager::Instance()->PackageVersion(), "v1");
    EXPECT_EQ(Manifest().PackageVersion, "v1");
    EXPECT_EQ(server.RequestCount(RemotePath("DefaultPackage_v1.json")), 1);

    // Nothing is cached or built into the app, so every bundle of the manifest is missing and the
    // announced total must equal this sum.
    std::int64_t bytes = 0;
    for (const auto& bundle : Manifest().Bundles)
        bytes += static_cast<std::int64_t>(bundle.Size);
    auto found = messages.All<PatchEventDefine::FoundUpdateFiles>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].TotalCount, static_cast<std::int32_t>(Manifest().Bundles.size()));
    EXPECT_EQ(found[0].TotalSizeBytes, bytes);
    EXPECT_TRUE(world.Log().Contains(
        fmt::format("Found total {} files that need download ！", Manifest().Bundles.size())));

    // Three seconds of game time without an answer: the flow must stay at the question and report
    // no progress.
    for (int frame = 0; frame < 30; ++frame)
        world.Step(0.1);
    EXPECT_TRUE(InState<FsmCreateDownloader>());
    EXPECT_EQ(messages.Count<PatchEventDefine::DownloadProgressUpdate>(), 0u);
    EXPECT_THAT(Tips(),
                ElementsAre("初始化资源包！", "获取最新的资源版本 !", "更新资源清单！", "创建补丁下载器！"));
}

TEST_F(PatchDownloadFlow, DownloadsWithProgressInOrderThenClearsAndStartsTheGame) {
    RunToFoundFiles();
    ConfirmDownload();
    ASSERT_TRUE(StepUntil([&] { return InState<FsmPatchDone>(); }));

    auto progress = messages.All<PatchEventDefine::DownloadProgressUpdate>();
    ASSERT_FALSE(progress.empty());
    // Compares neighbours, hence the start at 1. Equal values are allowed, because the byte count
    // can grow while the number of finished files stays the same.
    for (std::size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].CurrentDownloadCount, progress[i - 1].CurrentDownloadCount);
        EXPECT_GE(progress[i].CurrentDownloadSizeBytes, progress[i - 1].CurrentDownloadSizeBytes);
    }
    const auto& last = progress.back();
    EXPECT_EQ(last.CurrentDownloadCount, last.TotalDownloadCount);
    EXPECT_EQ(last.CurrentDownloadSizeBytes, last.TotalDownloadSizeBytes);
    for (const auto& bundle : Manifest().Bundles)
        EXPECT_EQ(ReadText(CachedBundle(bundle.FileName)).size(), bundle.Size) << bundle.Name;
    // This matcher ignores order; the two checks that follow pin down the last two tips.
    EXPECT_THAT(Tips(),
                ::testing::IsSupersetOf({"开始下载补丁文件！", "清理未使用的缓存文件！", "开始游戏！"}));
    auto tips = Tips();
    EXPECT_EQ(tips.back(), "开始游戏！");
    EXPECT_EQ(tips[tips.size() - 2], "清理未使用的缓存文件！");
    EXPECT_EQ(messages.Count<PatchEventDefine::WebFileDownloadFailed>(), 0u);
}

TEST_F(PatchDownloadFlow, WithEverythingCachedTheDownloaderIsPassedInTheSameCall) {
    RunToFoundFiles();
    ConfirmDownload();
    ASSERT_TRUE(StepUntil([&] { return InState<FsmPatchDone>(); }));
    // The recorder still holds the message of the first download, so the later check compares with
    // this count and not with zero.
    std::size_t foundBefore = messages.Count<PatchEventDefine::FoundUpdateFiles>();
    world.Log().Clear();

    // No frame is stepped between this call and the checks, so everything they see happened inside
    // the call itself.
    Machine().ChangeState<FsmCreateDownloader>();

    // FsmDownloadOver passed straight on to the code loading, which went on to the clearing.
    EXPECT_FALSE(InState<FsmCreateDownloader>());
    EXPECT_TRUE(world.Log().Contains("Not found any download files !"));
    EXPECT_EQ(messages.Count<PatchEventDefine::FoundUpdateFiles>(), foundBefore);
    // A downloader is created even when there is nothing to fetch; it just counts zero files.
    EXPECT_EQ(PatchManager::Instance()->Downloader()->TotalDownloadCount(), 0);
}

TEST_F(PatchDownloadFlow, AFailedVersionQueryKeepsTheStateAndTheRetryQueriesAgain) {
    server.Serve(RemotePath("DefaultPackage.version"), TestServer::Route{500, "down"});
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(
        StepUntil([&] { return messages.Count<PatchEventDefine::PackageVersionUpdateFailed>() > 0; }));
    // One second of game time in which a repeated report or an unasked retry would show up as a
    // second failure.
    for (int frame = 0; frame < 10; ++frame)
        world.Step(0.1);
    EXPECT_EQ(messages.Count<PatchEventDefine::PackageVersionUpdateFailed>(), 1u);
    EXPECT_TRUE(InState<FsmUpdateVersion>());
    EXPECT_EQ(PatchManager::Instance()->PackageVersion(), "");
    EXPECT_THAT(ShownBoxes(), ElementsAre("更新版本失败，请检查网络状态"));

    // The body ends in a line break, yet the version read from it has to be plain "v1".
    server.Serve(RemotePath("DefaultPackage.version"), "v1\n");
    Confirm("更新版本失败，请检查网络状态");
    // Read without stepping a frame: the click itself enters the state again and sends its tip.
    EXPECT_EQ(Tips().back(), "获取最新的资源版本 !");
    ASSERT_TRUE(StepUntil([&] { return messages.Count<PatchEventDefine::FoundUpdateFiles>() > 0; }));
    EXPECT_EQ(PatchManager::Instance()->PackageVersion(), "v1");
}

TEST_F(PatchDownloadFlow, AFailedManifestUpdateIsRetriedForTheSameVersionWithoutANewQuery) {
    std::string manifest = ReadText(content / "out" / "server" / "CDN" / "PC" / "DefaultPackage" / "Default" /
                                    ResourceVersion / "DefaultPackage_v1.json");
    // Status 200 with only the first 40 characters: the transfer succeeds, so the failure has to
    // come from checking the content.
    server.Serve(RemotePath("DefaultPackage_v1.json"), TestServer::Route{200, manifest.substr(0, 40)});
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return messages.Count<PatchEventDefine::PatchManifestUpdateFailed>() > 0; }));
    EXPECT_TRUE(InState<FsmUpdateManifest>());
    EXPECT_THAT(ShownBoxes(), ElementsAre("更新补丁清单失败，请检查网络状态"));
    // Nothing unverified entered the cache.
    EXPECT_FALSE(std::filesystem::exists(builtinFiles / "cache" / "DefaultPackage" / "manifests" /
                                         "DefaultPackage_v1.json"));

    server.Serve(RemotePath("DefaultPackage_v1.json"), manifest);
    Confirm("更新补丁清单失败，请检查网络状态");
    ASSERT_TRUE(StepUntil([&] { return messages.Count<PatchEventDefine::FoundUpdateFiles>() > 0; }));
    // One version request against two for the manifest: the retry starts again at the manifest and
    // keeps the version already found.
    EXPECT_EQ(server.RequestCount(RemotePath("DefaultPackage.version")), 1);
    EXPECT_EQ(server.RequestCount(RemotePath("DefaultPackage_v1.json")), 2);
    EXPECT_EQ(Manifest().PackageVersion, "v1");
}

// A size no file system holds, or a bundle file named like the cache's own folders, fails the manifest update
// with its box; the user is never asked to download and nothing is fetched.
// The release statement of `json` signed with the build's release key: the publisher vouches for it, so what
// follows is the manifest's own check.
std::string SignedRelease(const std::filesystem::path& remote, const std::string& json) {
    // Starts from the genuine statement, so its other fields stay as built and only the manifest's
    // size and hash are replaced.
    auto envelope =
        assets::trust::SignedStatement::Parse(ReadText(remote / "DefaultPackage_v1.release.json"));
    // An EXPECT, because the ASSERT macros return without a value and do not compile in a function
    // that returns a string.
    EXPECT_TRUE(envelope) << envelope.Error();
    auto release = assets::trust::ReleaseStatement::Parse(envelope->Signed);
    EXPECT_TRUE(release) << release.Error();
    // Size and hash are taken over exactly these bytes, so the caller must serve the same json
    // unchanged.
    release->ManifestSize = json.size();
    release->ManifestSha256 =
        assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
    auto text = content::SignStatement(ZORVIK_DEV_RELEASE_KEY_FILE, release->ToSignedText());
    EXPECT_TRUE(text) << text.Error();
    return text.Value();
}

TEST_F(PatchDownloadFlow, AManifestListingWhatNoCacheCanHoldFailsTheManifestUpdate) {
    // Without the key the altered manifest could not be signed again, and the refusal would come
    // from the release statement instead of the checks tested here.
    if (std::string_view(ZORVIK_DEV_RELEASE_KEY_FILE).empty())
        GTEST_SKIP() << "the build was given a root public key without a development release key";
    std::filesystem::path remote =
        content / "out" / "server" / "CDN" / "PC" / "DefaultPackage" / "Default" / ResourceVersion;
    auto manifest = assets::PackageManifest::Load(remote / "DefaultPackage_v1.json");
    ASSERT_TRUE(manifest.Ok()) << manifest.Error();
    // One size a single byte above the limit, and one file name equal to the cache's own .incoming
    // folder.
    const std::vector<std::function<void(assets::PackageManifest&)>> damages = {
        [](assets::PackageManifest& m) { m.Bundles[0].Size = assets::PackageManifest::MaxFileSize + 1; },
        [](assets::PackageManifest& m) { m.Bundles[0].FileName = m.Keep(".incoming"); },
    };
    // Matched to the damages by index; a new case needs an entry in both lists at the same
    // position.
    const char* errors[] = {"is more than a file system can hold", "is a name the cache uses for itself"};
    for (std::size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(errors[i]);
        // Writing the manifest out and parsing it again gives each pass its own copy, so the
        // damage of the first pass does not carry over into the second.
        auto damaged = assets::PackageManifest::Parse(manifest->ToJson());
        ASSERT_TRUE(damaged.Ok());
        damages[i](damaged.Value());
        std::string json = damaged->ToJson();
        server.Serve(RemotePath("DefaultPackage_v1.json"), json);
        server.Serve(RemotePath("DefaultPackage_v1.release.json"), SignedRelease(remote, json));
        // Failures add up over the passes, so the wait below looks for a count above this one. In
        // the second pass a test for any failure would be met at once by the first.
        std::size_t failures = messages.Count<PatchEventDefine::PatchManifestUpdateFailed>();
        // Only the first pass starts the flow. The second answers the box the first one left, so
        // it also covers the retry.
        if (i == 0)
            Run(assets::EPlayMode::HostPlayMode);
        else
            Confirm("更新补丁清单失败，请检查网络状态");
        ASSERT_TRUE(StepUntil(
            [&] { return messages.Count<PatchEventDefine::PatchManifestUpdateFailed>() > failures; }));
        EXPECT_TRUE(InState<FsmUpdateManifest>());
        EXPECT_THAT(ShownBoxes(), ElementsAre("更新补丁清单失败，请检查网络状态"));
        EXPECT_THAT(world.Log().Texts(), testing::Contains(testing::HasSubstr(errors[i])));
    }
    EXPECT_EQ(messages.Count<PatchEventDefine::FoundUpdateFiles>(), 0u);
    EXPECT_EQ(BundleRequests(), 0);
}

TEST_F(PatchDownloadFlow, AManifestTheReleaseDoesNotNameIsRefusedWithTheManifestBoxAndItsReason) {
    std::filesystem::path remote =
        content / "out" / "server" / "CDN" / "PC" / "DefaultPackage" / "Default" / ResourceVersion;
    // A swapped bundle needs another manifest; its hash file is recomputed, its release statement cannot be.
    std::string json = ReadText(remote / "DefaultPackage_v1.json");
    // The searched text is 11 characters long, so the offset lands on the first digit of the hash.
    // Four digits replace four, which keeps the manifest's length and leaves the hash as the only
    // difference.
    json.replace(json.find("\"sha256\": \"") + 11, 4, "0000");
    server.Serve(RemotePath("DefaultPackage_v1.json"), json);
    // The separate hash file is made to match the altered manifest, so that only the release
    // statement can object.
    server.Serve(
        RemotePath("DefaultPackage_v1.sha256"),
        assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}));
    Run(assets::EPlayMode::HostPlayMode);
    ASSERT_TRUE(StepUntil([&] { return messages.Count<PatchEventDefine::PatchManifestUpdateFailed>() > 0; }));
    EXPECT_THAT(ShownBoxes(), ElementsAre("更新补丁清单失败，请检查网络状态"));
    EXPECT_THAT(
        world.Log().Lines(),
        testing::Contains(LogRecorder::Line{
            Warning, "The release of package version v1 is refused: manifest mismatch: the SHA-256 of the "
                     "manifest of version v1 is not the one its release statement gives"}));
    // A refused release must leave no trace: neither a saved version nor a trust record is
    // written.
    EXPECT_FALSE(std::filesystem::exists(builtinFiles / "cache" / "DefaultPackage" / "PackageVersion.txt"));
    EXPECT_FALSE(std::filesystem::exists(builtinFiles / "state" / "DefaultPackage" / "ReleaseTrust.json"));
    EXPECT_EQ(BundleRequests(), 0);
}

TEST_F(PatchDownloadFlow, AFailedFileIsReportedOnceAndTheRetryCoversOnlyWhatIsMissing) {
    RunToFoundFiles();
    // Copies: the flow may replace the manifest the entry belongs to.
    const std::string brokenFile(Manifest().Bundles.front().FileName);
    const std::uint64_t brokenSize = Manifest().Bundles.front().Size;
    // Set after the files were found and before the download is confirmed, so exactly this bundle
    // fails while the others arrive.
    server.Serve(RemotePath(brokenFile), TestServer::Route{404, "gone"});
    ConfirmDownload();
    ASSERT_TRUE(StepUntil([&] { return messages.Count<PatchEventDefine::WebFileDownloadFailed>() > 0; }));
    // The failure may be reported while other files are still loading. Waiting for the downloader
    // and then ten more frames gives a second report the chance to appear.
    ASSERT_TRUE(StepUntil([&] { return PatchManager::Instance()->Downloader()->IsDone(); }));
    for (int frame = 0; frame < 10; ++frame)
        world.Step(0.1);

    auto failures = messages.All<PatchEventDefine::WebFileDownloadFailed>();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].FileName, brokenFile);
    EXPECT_TRUE(InState<FsmDownloadFiles>());
    EXPECT_THAT(ShownBoxes(), ElementsAre("下载文件失败 : " + brokenFile));
    EXPECT_FALSE(std::filesystem::exists(CachedBundle(brokenFile)));
    auto first = PatchManager::Instance()->Downloader();

    server.Serve(RemotePath(brokenFile),
                 ReadText(content / "out" / "server" / "CDN" / "PC" / "DefaultPackage" / "Default" /
                          ResourceVersion / brokenFile));
    Confirm("下载文件失败 : " + brokenFile);
    EXPECT_EQ(Tips().back(), "创建补丁下载器！");
    // The retry has to build a new downloader; the finished one still covers the full list of
    // files.
    EXPECT_NE(PatchManager::Instance()->Downloader(), first);
    auto found = messages.All<PatchEventDefine::FoundUpdateFiles>();
    ASSERT_EQ(found.size(), 2u);
    // The other bundles are in the cache by now, so the second question names one file and exactly
    // its size.
    EXPECT_EQ(found[1].TotalCount, 1);
    EXPECT_EQ(found[1].TotalSizeBytes, static_cast<std::int64_t>(brokenSize));

    ConfirmDownload();
    ASSERT_TRUE(StepUntil([&] { return InState<FsmPatchDone>(); }));
    EXPECT_EQ(ReadText(CachedBundle(brokenFile)).size(), brokenSize);
}

// The last two states on their own, over a package that has no manifest: the clearing fails and the scene
// cannot load, and the flow still completes.
class PatchCompletion : public PatchFlowFixture {
protected:
    PatchCompletion() : machine(nullptr) {
        assets::ResourcePackage& package = assets::AssetSystem::CreatePackage("DefaultPackage");
        assets::AssetSystem::SetDefaultPackage(package);
        // Nothing is served under this root, and both services are null. The initialization can
        // finish, but the package is left without a manifest.
        auto init =
            package.InitializeAsync(assets::HostPlayModeParameters{nullptr, nullptr, server.Url("/r"), ""});
        StepUntil([&] { return init->IsDone(); });
        // Clearing hands over to the final state, so the machine needs both nodes even when a test
        // starts at the first.
        machine.AddNode<FsmClearCache>();
        machine.AddNode<FsmPatchDone>();
    }
    // Compares the dynamic type of the current node, so a class derived from the expected state
    // would not match.
    [[nodiscard]] bool Current(const std::type_info& type) const {
        return testing_support::TypeOf(machine.CurrentNode()) == type;
    }
    kit::StateMachine machine;
};

TEST_F(PatchCompletion, TipsInOrderAndAFailedClearingStillCompletes) {
    machine.Run<FsmClearCache>();
    EXPECT_TRUE(Current(typeid(FsmClearCache)));
    EXPECT_EQ(messages.All<PatchEventDefine::PatchStatesChange>().back().Tips, "清理未使用的缓存文件！");
    // Run enters the first state at once, and a single frame is enough to see the failed clearing
    // and move on.
    world.Step();
    EXPECT_TRUE(Current(typeid(FsmPatchDone)));
    auto tips = messages.All<PatchEventDefine::PatchStatesChange>();
    ASSERT_EQ(tips.size(), 2u);
    EXPECT_EQ(tips[1].Tips, "开始游戏！");
    // Both tips are of the same type and still count as two, so this is the number of messages: no
    // failure event was sent beside them.
    EXPECT_EQ(messages.Types().size(), 2u);
}

TEST_F(PatchCompletion, TheWindowGoesASecondOfGameTimeAfterTheSceneLoadAndNeverWhileTimeStands) {
    engine::GameObject& window = world.Engine().CreateObject("PatchWindow");
    // Keeps the window through the scene change, so that its disappearance can only come from the
    // final state's own delay.
    world.Engine().DontDestroyOnLoad(window);
    // The reference turns false when the object is destroyed, which a plain pointer could not
    // tell.
    engine::ObjectRef<engine::GameObject> windowRef(&window);
    machine.Run<FsmPatchDone>();
    world.Step(0.1);

    world.Engine().SetTimeScale(0);
    // Five seconds of frames at time scale 0 add no game time, so the delay must not advance.
    world.StepFor(5.0, 0.1);
    EXPECT_TRUE(windowRef);
    world.Engine().SetTimeScale(1);
    // Together with the first step this makes 0.9 s of game time, still short of the second. The
    // next 0.3 s bring it to 1.2 s and past it.
    world.StepFor(0.8, 0.1);
    EXPECT_TRUE(windowRef);
    world.StepFor(0.3, 0.1);
    EXPECT_FALSE(windowRef);
    world.StepFor(1.0, 0.1);
    EXPECT_TRUE(Current(typeid(FsmPatchDone)));
}

} // namespace

} // namespace zorvik
