/*
 * Takes a resource package from initialization to loaded content, on files built by the content
 * tool or put together in the test. PackageTest supplies the folders, a World whose steps drive
 * the asynchronous operations, and helpers that find the package, initialize it and read a raw
 * asset as text. The usual path is to lay out built-in or cached files, point the app at the
 * built-in folder, initialize in offline, host or editor mode, then load through handles and check
 * text, status or log. Some tests hand the package a manifest made in code, to see what a clearing
 * keeps and which patch a downloader takes.
 */
#include "runtime/assets/ResourcePackage.h"

#include "generated/ContentKeys.h"
#include "runtime/assets/AssetHandle.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/EditorSimulateModeHelper.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/InstantiateOperation.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/RawFileHandle.h"
#include "runtime/assets/SceneHandle.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/remote/PackageRemote.h"
#include "runtime/assets/remote/ResourceDownloaderOperation.h"
#include "support/World.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace zorvik {

namespace {

using assets::EOperationStatus;
using testing_support::TempFolder;
namespace fs = std::filesystem;

// Undoes the XOR as the bytes are read. The key does not depend on the position in the file, so
// reads of any size and after any seek decode correctly.
class XorStream : public assets::FileStream {
public:
    using FileStream::FileStream;
    std::int32_t Read(std::span<std::uint8_t> array, std::int32_t offset, std::int32_t count) override {
        std::int32_t got = FileStream::Read(array, offset, count);
        // Touches just the bytes that were read, counted from the caller's offset. On a short read
        // or at the end of the file the rest of the array stays as it was.
        for (std::int32_t i = 0; i < got; ++i)
            array[static_cast<std::size_t>(offset + i)] ^= zorvik::BundleKey;
        return got;
    }
};

// Undoes the content tool's storage ways; can be told to fail.
class TestDecryption : public assets::IDecryptionServices {
public:
    // With raise set, each of the three load methods throws before it opens a file.
    explicit TestDecryption(bool raise = false) : _raise(raise) {}
    // The one way that hands back a number and reads nothing itself.
    std::uint64_t LoadFromFileOffset(const assets::DecryptFileInfo&) override {
        Check();
        return 32;
    }
    // Reads the whole file and returns it decoded, so the loader gets plain bundle bytes and no
    // stream.
    std::vector<std::uint8_t> LoadFromMemory(const assets::DecryptFileInfo& info) override {
        Check();
        std::string text = testing_support::ReadText(info.FileLoadPath);
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        for (auto& byte : bytes)
            byte ^= zorvik::BundleKey;
        return bytes;
    }
    // Here decoding is put off: the bytes are XORed when the stream is read.
    std::unique_ptr<assets::FileStream> LoadFromStream(const assets::DecryptFileInfo& info) override {
        Check();
        return std::make_unique<XorStream>(info.FileLoadPath, assets::FileMode::Open,
                                           assets::FileAccess::Read, assets::FileShare::Read);
    }
    std::uint32_t GetManagedReadBufferSize() override { return 1024; }

private:
    // The text turns up again in the handle's error, where BadContentFailsWithAClearError looks
    // for "bundle stream: service down".
    void Check() const {
        if (_raise)
            throw std::runtime_error("service down");
    }
    bool _raise;
};

// Answers from the built-in folder and counts the questions.
class TestQuery : public assets::IQueryServices {
public:
    // The map belongs to the test and is not copied, so it has to be alive whenever the package
    // asks. The package owns the query, and the test could not look into it otherwise.
    TestQuery(fs::path folder, std::map<std::string, int>* asked)
        : _folder(std::move(folder)), _asked(asked) {}
    bool QueryBuiltinAssets(const std::string& fileName) override {
        // Counts the question before it is answered, so files that do not exist are counted too. A
        // name asked for the first time starts from 0.
        ++(*_asked)[fileName];
        return fs::exists(_folder / fileName);
    }

private:
    fs::path _folder;
    std::map<std::string, int>* _asked;
};

class PackageTest : public ::testing::Test {
public:
    // The members are built before this body runs, so the folders and the World exist already.
    // Both roots are set before Initialize, which keeps the tests' cache and state in temporary
    // folders.
    PackageTest() {
        assets::AssetSystem::SetCacheRoot(_cache.Path());
        assets::AssetSystem::SetStateRoot(_state.Path());
        assets::AssetSystem::Initialize();
    }

    // Operations move on as the World steps, so waiting means stepping. The cap of 100 frames
    // makes a stuck operation a failed test and not a hang. A failed ASSERT leaves only this
    // method; the calling test goes on, which is why callers check the status themselves.
    void Await(assets::AsyncOperationBase& operation) {
        for (int frame = 0; frame < 100 && !operation.IsDone(); ++frame)
            _world.Step();
        ASSERT_TRUE(operation.IsDone());
    }
    void UseBuiltin(const fs::path& folder) { _world.Engine().App().builtinFilesPath = folder; }
    // The place where a build into _out leaves the built-in files. Tests without the content tool
    // write their files to the same place.
    fs::path BuiltinPackage() const { return _out / "builtin" / "AssetPackages" / "DefaultPackage"; }
    fs::path Manifest() const { return BuiltinPackage() / assets::ManifestFileName("DefaultPackage", "v1"); }

    // Sets the built-in folder before initializing, since the version file and the manifest are
    // read from there. It does not check the outcome: tests of failures use it as well and take
    // the text through error. A second call works on the same package, because Package() finds the
    // one that exists.
    assets::ResourcePackage& InitOffline(bool raise = false, std::string* error = nullptr) {
        UseBuiltin(_out / "builtin");
        assets::ResourcePackage& package = Package();
        auto operation = package.InitializeAsync(
            assets::OfflinePlayModeParameters{std::make_unique<TestDecryption>(raise)});
        Await(*operation);
        if (error)
            *error = operation->Error();
        return package;
    }
    // Creates the package on first use and returns the same one afterwards, until the AssetSystem
    // is destroyed.
    assets::ResourcePackage& Package() {
        if (auto* package = assets::AssetSystem::TryGetPackage("DefaultPackage"))
            return *package;
        return assets::AssetSystem::CreatePackage("DefaultPackage");
    }
    // A failure comes back as its error text between angle brackets, so one comparison can cover
    // either outcome. A missing asset, for example, reads as "<package DefaultPackage has no asset
    // ...>".
    std::string RawText(assets::ResourcePackage& package, const std::string& location) {
        auto handle = package.LoadRawFileAsync(location);
        Await(*handle);
        return handle->GetRawFileText().value_or("<" + handle->Error() + ">");
    }

    TempFolder _folder;
    TempFolder _cache;
    TempFolder _state;
    // After the folders: the packages go before their cache.
    testing_support::World _world;
    // Built from _folder, so both paths have to be declared after it: members are initialized in
    // the order of declaration.
    fs::path _source = _folder / "source";
    fs::path _out = _folder / "out";
};

TEST_F(PackageTest, OfflineLoadsEveryKindThroughEveryStorageWay) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    // The last argument decides whether the "later" bundle is kept for the server. With false it
    // is among the built-in files, so its text can be read offline below.
    testing_support::BuildTestContent(_source, _out, false);
    assets::ResourcePackage& package = InitOffline();
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    EXPECT_EQ(package.GetPackageVersion(), "v1");

    EXPECT_EQ(RawText(package, "notes"), "plain notes");
    EXPECT_EQ(RawText(package, "secret"), "kept in memory");
    EXPECT_EQ(RawText(package, "later"), "only on the server");
    auto module = package.LoadRawFileAsync("Game.so");
    auto signature = package.LoadRawFileAsync("Game.so.sig");
    // Only the second load is waited for. The module was asked for first and has to be done by
    // then as well.
    Await(*signature);
    ASSERT_EQ(module->Status(), EOperationStatus::Succeed);
    EXPECT_EQ(module->GetRawFileData()->size(), 21u);
    EXPECT_EQ(signature->GetRawFileData()->size(), 64u);

    auto window = package.LoadAssetAsync("Window");
    Await(*window);
    ASSERT_EQ(window->Status(), EOperationStatus::Succeed) << window->Error();
    // Instantiating is an operation of its own on top of the loaded asset. The child looked up
    // below shows that the whole tree was made and not just its root.
    auto instance = window->InstantiateAsync();
    Await(*instance);
    ASSERT_NE(instance->Result(), nullptr);
    EXPECT_EQ(instance->Result()->Name(), "Window");
    EXPECT_NE(instance->Result()->Find("Child"), nullptr);

    auto scene = package.LoadSceneAsync("HomeScene");
    Await(*scene);
    EXPECT_EQ(scene->Status(), EOperationStatus::Succeed) << scene->Error();
    EXPECT_NE(_world.Engine().Find("Home"), nullptr);
    EXPECT_EQ(_world.Engine().Find("Window"), nullptr) << "single mode replaces the scene";
}

// The version text becomes part of the manifest's file name. If the line break stayed in it, the
// lookup would ask for a file that does not exist.
TEST_F(PackageTest, ABuiltinVersionFileWithALineBreakStillNamesItsManifest) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::BuildTestContent(_source, _out, false);
    testing_support::WriteText(BuiltinPackage() / assets::PackageVersionFileName("DefaultPackage"), "v1\r\n");
    assets::ResourcePackage& package = InitOffline();
    EXPECT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    EXPECT_EQ(package.GetPackageVersion(), "v1");
}

TEST_F(PackageTest, ANewManifestReadsABundleOfTheSameNameAnewWhileTheOldOneIsStillHeld) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::BuildTestContent(_source, _out, false);
    assets::ResourcePackage& package = InitOffline();
    // This handle stays open across the change of manifest, so the first version of the bundle is
    // still loaded when the second one is asked for.
    auto held = package.LoadRawFileAsync("notes");
    Await(*held);
    ASSERT_EQ(held->GetRawFileText(), "plain notes");

    // Version 2 changes the notes; its files join version 1's in the built-in folder.
    testing_support::WriteText(_source / "notes.txt", "notes of version 2");
    // The second build goes to a folder of its own, because both versions have to be readable at
    // once.
    fs::path out2 = _folder / "out2";
    auto run = testing_support::RunContentTool(
        {"build", _source.string(), out2.string(), "--package-version", "v2"});
    ASSERT_EQ(run.status, 0) << run.output;
    fs::path built2 = out2 / "builtin" / "AssetPackages" / "DefaultPackage";
    // Bundles that did not change have the same file name in both builds, and copy_file would
    // throw on them without skip_existing. The existing files stay as version 1 wrote them.
    for (const auto& entry : fs::directory_iterator(built2))
        fs::copy_file(entry.path(), BuiltinPackage() / entry.path().filename(),
                      fs::copy_options::skip_existing);
    auto manifest = assets::PackageManifest::Load(built2 / assets::ManifestFileName("DefaultPackage", "v2"));
    ASSERT_TRUE(manifest.Ok()) << manifest.Error();
    package.SetActiveManifest(std::move(manifest.Value()));

    // The bundle has the same name in both manifests. If loaded bundles were found by name alone,
    // this would give back the old text.
    EXPECT_EQ(RawText(package, "notes"), "notes of version 2");
    EXPECT_EQ(held->GetRawFileText(), "plain notes");
}

TEST_F(PackageTest, AWrongKindOrAnUnknownLocationFailsTheHandle) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::BuildTestContent(_source, _out, false);
    assets::ResourcePackage& package = InitOffline();
    // "Window" exists but is a template. The load still returns a handle, and the mismatch is
    // reported through its error and not by a throw.
    auto scene = package.LoadSceneAsync("Window");
    auto missing = package.LoadAssetAsync("Nowhere");
    Await(*scene);
    Await(*missing);
    EXPECT_EQ(scene->Error(), "asset Window is a template, not a scene");
    EXPECT_EQ(missing->Error(), "package DefaultPackage has no asset Nowhere");
    // Instantiating from a failed handle gives a failed operation, so a caller need not check the
    // handle first.
    auto instance = missing->InstantiateAsync();
    Await(*instance);
    EXPECT_EQ(instance->Status(), EOperationStatus::Failed);
}

TEST_F(PackageTest, EditorSimulationBuildsFromTheSourcesAndRefusesOtherPackages) {
    testing_support::WriteTestSource(_source);
    // Returns the path of the manifest it built, which lies under the cache root set by the
    // fixture. The sources are only read from, and the path goes straight into the parameters
    // below.
    std::string manifest = assets::EditorSimulateModeHelper::SimulateBuild("DefaultPackage", _source);
    EXPECT_TRUE(fs::path(manifest).string().starts_with(_cache.Path().string()));
    assets::ResourcePackage& package = Package();
    auto operation = package.InitializeAsync(assets::EditorSimulateModeParameters{manifest});
    Await(*operation);
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed) << operation->Error();
    EXPECT_EQ(RawText(package, "later"), "only on the server");
    EXPECT_EQ(RawText(package, "Game.so.sig"), "<package DefaultPackage has no asset Game.so.sig>")
        << "the simulation has no signing key";
    // The sources describe DefaultPackage, so building under another name is refused. This call
    // has no handle to carry the error, so it throws.
    EXPECT_THROW((void)assets::EditorSimulateModeHelper::SimulateBuild("Other", _source), std::runtime_error);
    EXPECT_TRUE(fs::exists(assets::EditorSimulateModeHelper::DevelopmentSourceFolder() / "content.json"));
}

TEST_F(PackageTest, HostModeReadsTheCacheOverTheBuiltinFiles) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    // With true the "later" bundle is built for the server only, so the manifest lists a bundle
    // that is not among the built-in files.
    testing_support::BuildTestContent(_source, _out, true);
    UseBuiltin(_out / "builtin");
    std::map<std::string, int> asked;
    assets::ResourcePackage& package = Package();
    auto operation = package.InitializeAsync(assets::HostPlayModeParameters{
        std::make_unique<TestDecryption>(),
        std::make_unique<TestQuery>(_out / "builtin" / "AssetPackages", &asked),
        "http://127.0.0.1:1/root/1.0.3", ""});
    Await(*operation);
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed) << operation->Error();
    // The fallback address was given as empty, and the default one takes its place.
    EXPECT_EQ(package.FallbackHostServer(), package.DefaultHostServer());
    EXPECT_EQ(package.GetPackageVersion(), "v1") << "the built-in manifest until an update";
    // One question about the version file settles whether there is a built-in manifest.
    EXPECT_EQ(asked["DefaultPackage/DefaultPackage.version"], 1);

    EXPECT_EQ(RawText(package, "notes"), "plain notes");
    ASSERT_NE(package.ActiveManifest(), nullptr);
    ASSERT_NE(package.ActiveManifest()->FindBundle("later"), nullptr);
    // Refers into the active manifest, so it holds only as long as that manifest stays active.
    // Nothing in this test replaces it.
    const assets::BundleInfo& later = *package.ActiveManifest()->FindBundle("later");
    EXPECT_EQ(package.LocateBundle(later).From, assets::BundleLocation::Source::Missing);
    EXPECT_NE(RawText(package, "later").find("neither in the cache nor among the built-in files"),
              std::string::npos);

    fs::path server =
        _out / "server" / "CDN" / "PC" / "DefaultPackage" / "Default" / "1.0.3" / later.FileName;
    std::string bytes = testing_support::ReadText(server);
    // Does a downloader's work by hand: the server's file enters the cache under the size and hash
    // from the manifest. If either were wrong, the write would be refused.
    ASSERT_TRUE(package.Cache()
                    .WriteVerified(package.Cache().BundlePath(later.FileName),
                                   {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                   later.Size, later.Sha256)
                    .Ok());
    // The same bundle was Missing a moment ago. It is looked up anew, so a file that arrives later
    // is found without another initialization.
    EXPECT_EQ(package.LocateBundle(later).From, assets::BundleLocation::Source::Cache);
    EXPECT_EQ(RawText(package, "later"), "only on the server");
}

// A saved version whose cached manifest is gone, empty or damaged: the start goes on from the built-in
// manifest, or none, with a warning; a damaged file is removed so that the manifest update fetches it again.
TEST_F(PackageTest, AnUnusableCachedManifestFallsBackWithAWarning) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::BuildTestContent(_source, _out, true);
    // In cached, nullopt means that there is no file at all, while an empty text stands for a file
    // of zero bytes. Both have to lead to the same fallback.
    struct Case {
        const char* label;
        std::optional<std::string> cached;
        bool builtin;
    };
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"empty", "", true},
        {"corrupt", R"({"format": 1, "package": "DefaultPackage", "bund)", true},
        {"corrupt, nothing built in", "\x01\x02not json", false},
    };
    const fs::path cache = _cache / "DefaultPackage";
    const fs::path manifest = cache / "manifests" / "DefaultPackage_v9.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(manifest.parent_path());
        // Written again for each case, so that each start begins with a saved version whose
        // manifest cannot be used.
        std::ofstream(cache / "PackageVersion.txt") << "v9";
        // Clears what an earlier case may have left, so that the "missing" case and the others
        // start from a known state.
        fs::remove(manifest);
        if (c.cached)
            std::ofstream(manifest, std::ios::binary) << *c.cached;
        fs::path builtin = c.builtin ? _out / "builtin" : _folder / "nowhere";
        UseBuiltin(builtin);
        std::map<std::string, int> asked;
        // The warning is counted below, so warnings from earlier cases have to go first.
        _world.Log().Clear();
        // From the second case on this is the package of the case before, initialized once more.
        // The last case has no manifest to fall back on and must end with an empty version, not
        // with the "v1" of the round before.
        assets::ResourcePackage& package = Package();
        auto operation = package.InitializeAsync(
            assets::HostPlayModeParameters{std::make_unique<TestDecryption>(),
                                           std::make_unique<TestQuery>(builtin / "AssetPackages", &asked),
                                           "http://127.0.0.1:1/root/1.0.3", ""});
        Await(*operation);
        ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed) << operation->Error();
        EXPECT_EQ(package.GetPackageVersion(), c.builtin ? "v1" : "");
        auto texts = _world.Log().Texts();
        // Exactly one: the fallback must not be silent, nor warn again for the same file.
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& text) {
                                    return text.starts_with(
                                        "The cached manifest of the saved package version v9 is unusable");
                                }),
                  1);
        EXPECT_FALSE(fs::exists(manifest));
    }
}

// A cached bundle of the right size with other bytes (one byte flipped; zero-filled, as a power cut leaves a
// file) fails its first read in the process, is removed with a warning and counts as missing again, so the
// next downloader fetches it; a sound one is read.
TEST_F(PackageTest, ADamagedCachedBundleIsFoundAtItsFirstReadAndRemoved) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::BuildTestContent(_source, _out, true);
    const fs::path remote = _out / "server" / "CDN" / "PC" / "DefaultPackage" / "Default" / "1.0.3";
    const fs::path bundles = _cache / "DefaultPackage" / "bundles";
    fs::create_directories(bundles);
    // Fills the cache with bundles as a finished download would. With the saved version and the
    // manifest below, the package can start from its cache alone.
    for (const auto& entry : fs::directory_iterator(remote))
        if (entry.path().extension() == ".bundle")
            fs::copy_file(entry.path(), bundles / entry.path().filename());
    std::ofstream(_cache / "DefaultPackage" / "PackageVersion.txt") << "v1";
    fs::create_directories(_cache / "DefaultPackage" / "manifests");
    fs::copy_file(remote / "DefaultPackage_v1.json",
                  _cache / "DefaultPackage" / "manifests" / "DefaultPackage_v1.json");
    // A folder that does not exist, so a bundle removed from the cache has no built-in copy to
    // fall back on and has to show as Missing.
    UseBuiltin(_folder / "nowhere");
    std::map<std::string, int> asked;
    assets::ResourcePackage& package = Package();
    auto operation = package.InitializeAsync(assets::HostPlayModeParameters{
        std::make_unique<TestDecryption>(), std::make_unique<TestQuery>(_folder / "nowhere", &asked),
        "http://127.0.0.1:1/root/1.0.3", ""});
    Await(*operation);
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed) << operation->Error();
    const assets::PackageManifest& manifest = *package.ActiveManifest();

    // The location and the bundle are named apart because they differ: "notes" lives in the bundle
    // "plain".
    struct Case {
        const char* location;
        const char* bundle;
        std::function<void(std::string&)> damage;
    };
    // Both kinds of damage keep the length of the file. A comparison of sizes cannot notice them,
    // only one of the contents.
    const Case cases[] = {
        {"notes", "plain", [](std::string& bytes) { bytes[bytes.size() / 2] ^= 1; }},
        {"later", "later", [](std::string& bytes) { std::fill(bytes.begin(), bytes.end(), '\0'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const assets::BundleInfo& bundle = *manifest.FindBundle(c.bundle);
        fs::path file = bundles / bundle.FileName;
        std::string bytes = testing_support::ReadText(file);
        c.damage(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        // Locating still answers Cache, since the size is right. The contents are checked when the
        // bundle is loaded.
        ASSERT_EQ(package.LocateBundle(bundle).From, assets::BundleLocation::Source::Cache);
        _world.Log().Clear();

        // The first load from this bundle in the test, and so the one that checks its contents. A
        // load before the damage was done would have spoiled the case.
        std::string text = RawText(package, c.location);
        EXPECT_NE(text.find("the cached file " + std::string(bundle.FileName) + " is damaged"),
                  std::string::npos)
            << text;
        EXPECT_FALSE(fs::exists(file));
        // The same question as before the load now gives Missing, because the damaged file is
        // gone.
        EXPECT_EQ(package.LocateBundle(bundle).From, assets::BundleLocation::Source::Missing);
        auto texts = _world.Log().Texts();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("The cached bundle " + file.string() +
                                                            " is damaged");
                                }),
                  1);
    }
    // RawText puts an error between angle brackets, so no "<" means that the load succeeded.
    EXPECT_EQ(RawText(package, "secret").find("<"), std::string::npos) << "a sound bundle is read";
}

TEST_F(PackageTest, HostModeWithNothingLocalStartsWithoutAManifestAndNeedsARemoteRoot) {
    assets::ResourcePackage& package = Package();
    // Parameters without an address are refused, and the next call on the same package shows that
    // this leaves it free to start again.
    auto empty = package.InitializeAsync(assets::HostPlayModeParameters{});
    Await(*empty);
    EXPECT_EQ(empty->Error(), "host mode needs the address of the package's remote root");
    // Neither a decryption nor a query service is given. With no content to read, the start
    // succeeds without them.
    auto bare = package.InitializeAsync(assets::HostPlayModeParameters{nullptr, nullptr, "http://h/1", ""});
    Await(*bare);
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    // Success here does not promise a manifest. Code that follows a start in host mode has to
    // allow for null.
    EXPECT_EQ(package.ActiveManifest(), nullptr);
    EXPECT_EQ(RawText(package, "notes"), "<package DefaultPackage has no manifest yet>");
    // The start itself creates the bundles folder, before anything is downloaded.
    EXPECT_TRUE(fs::is_directory(_cache / "DefaultPackage" / "bundles"));
}

TEST_F(PackageTest, AFailedInitializationIsRetriedOnTheSamePackage) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::BuildTestContent(_source, _out, false);
    UseBuiltin(_folder / "nowhere");
    assets::ResourcePackage& package = Package();
    auto first =
        package.InitializeAsync(assets::OfflinePlayModeParameters{std::make_unique<TestDecryption>()});
    // The first attempt is still running, as no frame has passed. The second one fails at once,
    // readable without a wait, and does not disturb the first.
    auto during = package.InitializeAsync(assets::OfflinePlayModeParameters{});
    EXPECT_EQ(during->Error(), "the package is already initializing");
    Await(*first);
    EXPECT_EQ(package.InitializeStatus(), EOperationStatus::Failed);
    EXPECT_NE(first->Error().find("cannot read the package version file"), std::string::npos)
        << first->Error();

    // InitOffline now points at the real built-in folder. The same address shows that the failed
    // package was started again and not replaced.
    EXPECT_EQ(&InitOffline(), &package);
    EXPECT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    EXPECT_EQ(RawText(package, "notes"), "plain notes");
}

TEST_F(PackageTest, UnusedBundlesAreDroppedOnceNoHandleHoldsThem) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::BuildTestContent(_source, _out, false);
    assets::ResourcePackage& package = InitOffline();
    auto notes = package.LoadRawFileAsync("notes");
    // Loads a second asset from the same bundle, so two handles share one loaded bundle.
    auto list = package.LoadRawFileAsync("HotUpdateDLLList");
    Await(*list);
    EXPECT_EQ(package.LoadedBundleCount(), 1u) << "both live in one bundle";
    package.UnloadUnusedAssets();
    EXPECT_EQ(package.LoadedBundleCount(), 1u);
    // Each handle counts as a user of the bundle, so both have to let go before UnloadUnusedAssets
    // may drop it.
    notes->Release();
    list->Release();
    package.UnloadUnusedAssets();
    EXPECT_EQ(package.LoadedBundleCount(), 0u);
    // A released handle gives no text, even though the object itself still exists.
    EXPECT_EQ(list->GetRawFileText(), std::nullopt);
}

// Content damaged after the build: each case fails the initialization or the load with a clear text.
TEST_F(PackageTest, BadContentFailsWithAClearError) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    // atInitialization says where the fault has to show: in the start, or only when a scene is
    // loaded. raise goes on to TestDecryption and is false where a row leaves it out.
    struct Case {
        std::string name;
        std::function<void(PackageTest&)> damage;
        bool atInitialization;
        std::string error;
        bool raise = false;
    };
    // Returns the damage step for a row. The edit is captured by value, because the step runs long
    // after this call has returned.
    auto editManifest = [](std::function<std::string(std::string)> edit) {
        return [edit](PackageTest& test) {
            testing_support::WriteText(test.Manifest(), edit(testing_support::ReadText(test.Manifest())));
        };
    };
    // File names begin with the bundle's name and an underscore, and what follows depends on the
    // contents, so the file is looked up by that beginning. An empty path comes back if there is
    // none.
    auto bundleFile = [](PackageTest& test, const std::string& prefix) {
        for (const auto& entry : fs::directory_iterator(test.BuiltinPackage()))
            if (entry.path().filename().string().starts_with(prefix + "_"))
                return entry.path();
        return fs::path();
    };
    // If the text looked for is missing, find gives npos and replace throws. A change in how the
    // manifest is written then breaks the test loudly and does not leave the case undamaged.
    auto replaceIn = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The rows with raised errors or a late shrink have an empty damage step: their fault comes
    // from the service or from the loop below. The row of the wrong size adds a single byte, so
    // sizes have to match exactly.
    const Case cases[] = {
        {"malformed manifest", editManifest([](std::string) { return "{\"format\": 1,"; }), true,
         "not valid JSON"},
        {"truncated manifest", editManifest([](std::string text) { return text.substr(0, text.size() / 2); }),
         true, "not valid JSON"},
        {"manifest of an unknown version",
         editManifest([=](std::string text) { return replaceIn(text, "\"format\": 3", "\"format\": 99"); }),
         true, "format 99 is not supported"},
        {"bundle file with ..", editManifest([=](std::string text) {
             return replaceIn(text, "\"file\": \"plain_", "\"file\": \"../plain_");
         }),
         true, "has a path separator"},
        {"asset location with a backslash", editManifest([=](std::string text) {
             return replaceIn(text, "\"location\": \"notes\"", "\"location\": \"no\\\\tes\"");
         }),
         true, "has a backslash"},
        {"absolute asset location", editManifest([=](std::string text) {
             return replaceIn(text, "\"location\": \"notes\"", "\"location\": \"/notes\"");
         }),
         true, "is an absolute path"},
        {"asset location with a control character", editManifest([=](std::string text) {
             return replaceIn(text, "\"location\": \"notes\"", "\"location\": \"no\\u0007tes\"");
         }),
         true, "has a control character"},
        {"bundle missing", [=](PackageTest& test) { fs::remove(bundleFile(test, "offset")); }, true,
         "is missing"},
        {"bundle of the wrong size",
         [=](PackageTest& test) {
             fs::resize_file(bundleFile(test, "stream"), fs::file_size(bundleFile(test, "stream")) + 1);
         },
         true, "the manifest says"},
        {"bundle shrunk after the initialization", [](PackageTest&) {}, false, "the manifest says"},
        {"decryption service that raises", [](PackageTest&) {}, false, "bundle stream: service down", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A package from the case before would be found again by Package(), with its manifest and
        // loaded bundles. Destroying the system first gives each case a new package and lets go of
        // the files before they are deleted.
        assets::AssetSystem::Destroy();
        assets::AssetSystem::Initialize();
        fs::remove_all(_out);
        testing_support::BuildTestContent(_source, _out, false);
        test.damage(*this);
        std::string error;
        assets::ResourcePackage& package = InitOffline(test.raise, &error);
        if (test.atInitialization) {
            EXPECT_EQ(package.InitializeStatus(), EOperationStatus::Failed);
        } else {
            ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed) << error;
            // Done after the start has checked the sizes, so the error can come only from a second
            // check at the load. The "stream" bundle holds HomeScene, which is loaded next.
            if (test.name == "bundle shrunk after the initialization")
                fs::resize_file(bundleFile(*this, "stream"), 10);
            auto handle = package.LoadSceneAsync("HomeScene");
            Await(*handle);
            EXPECT_EQ(handle->Status(), EOperationStatus::Failed);
            // Puts the load's error where the start's would be, so that the check below serves
            // both kinds of case.
            error = handle->Error();
        }
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
}

// Templates are checked when they load: a bad one fails its handle and nothing else.
TEST_F(PackageTest, BadTemplatesFailTheirHandles) {
    const std::pair<std::string, std::string> templates[] = {
        {"malformed", "{\"format\": 1, \"root\": {"},
        {"truncated", R"({"format": 1, "root": {"name": "T", "active": true, "posi)"},
        {"unknown-version",
         R"({"format": 42, "root": {"name": "T", "active": true, "position": [0, 0, 0], "components": [], "children": []}})"},
        {"good",
         R"({"format": 1, "root": {"name": "T", "active": true, "position": [0, 0, 0], "components": [], "children": []}})"},
    };
    assets::PackageManifest manifest;
    manifest.PackageName = "DefaultPackage";
    manifest.PackageVersion = "v1";
    for (const auto& [name, json] : templates) {
        // One bundle for each template, so that a bad one has no neighbour in its file, and "good"
        // can show that the package as a whole still works.
        assets::BundleWriter writer;
        writer.Add(name, assets::AssetKind::Template, std::vector<std::uint8_t>(json.begin(), json.end()));
        auto bytes = writer.Finish();
        std::string file = name + ".bundle";
        testing_support::WriteText(BuiltinPackage() / file,
                                   {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        // The asset is added before its bundle, so the present number of bundles is the position
        // the bundle is about to take: 0 for "malformed", 3 for "good". Swapping the two calls
        // would put each index one too high.
        manifest.AddAsset(
            {name, assets::AssetKind::Template, static_cast<std::uint32_t>(manifest.Bundles.size())});
        manifest.AddBundle(
            {name, file, bytes.size(), assets::download::Sha256Hex(bytes), assets::BundleStorage::Plain, {}});
    }
    // The templates are damaged but the manifest is sound, with true sizes and hashes. The start
    // therefore succeeds and the faults wait until the load.
    ASSERT_TRUE(manifest.Index().Ok());
    testing_support::WriteText(Manifest(), manifest.ToJson());
    testing_support::WriteText(BuiltinPackage() / "DefaultPackage.version", "v1");
    assets::ResourcePackage& package = InitOffline();
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    for (const auto& [name, json] : templates) {
        auto handle = package.LoadAssetAsync(name);
        Await(*handle);
        if (name == "good") {
            EXPECT_EQ(handle->Status(), EOperationStatus::Succeed) << handle->Error();
        } else {
            EXPECT_EQ(handle->Status(), EOperationStatus::Failed) << name;
            EXPECT_TRUE(handle->Error().starts_with("template " + name + ": ")) << handle->Error();
            // A failed handle has no object, so a half-read template does not get out.
            EXPECT_EQ(handle->AssetObject(), nullptr);
        }
    }
}

// Bundles of both formats in one package, each stored a way the manifest names: the storage way wraps the
// whole file, compressed entries inside it; a damaged compressed entry fails only its bundle's loads.
TEST_F(PackageTest, BundleFormatsOneAndTwoLoadSideBySide) {
    std::string text;
    // Adds rows such as "row 3: 21 gold" until there are at least 204800 bytes. Such repetitive
    // text compresses well, which the size check below counts on.
    for (int row = 0; text.size() < 200 * 1024; ++row)
        text += fmt::format("row {}: {} gold\n", row, row * 7 % 100);
    std::vector<std::uint8_t> plain(text.begin(), text.end());
    // Written out as literal bytes, while the bundle of the other format comes from BundleWriter.
    std::vector<std::uint8_t> v1 = {'Z', 'V', 'B', 'U', 'N', 'D', 'L', 'E', 1,   0,   0,   0,
                                    1,   0,   0,   0,   2,   0,   0,   0,   'o', 'l', 2,   5,
                                    0,   0,   0,   0,   0,   0,   0,   'h', 'e', 'l', 'l', 'o'};
    assets::BundleWriter writer;
    writer.Add("table", assets::AssetKind::RawFile, plain);
    std::vector<std::uint8_t> v2 = writer.Finish();
    // Less than a quarter of the input shows that the writer did compress the entry. Without that,
    // the load of "table" would not test decompression.
    ASSERT_LT(v2.size(), plain.size() / 4);
    assets::BundleWriter broken;
    broken.Add("broken", assets::AssetKind::RawFile, plain);
    std::vector<std::uint8_t> damaged = broken.Finish();
    // Flips one bit in the last byte. The file keeps its length, and zstd notices the change when
    // it compares its checksum at the end of decompression.
    damaged[damaged.size() - 1] ^= 1;
    struct Stored {
        std::string name;
        std::vector<std::uint8_t> bytes;
        assets::BundleStorage storage;
        std::string location;
    };
    std::vector<Stored> bundles = {{"old", v1, assets::BundleStorage::Plain, "ol"},
                                   {"new", v2, assets::BundleStorage::Stream, "table"},
                                   {"damaged", damaged, assets::BundleStorage::Plain, "broken"}};
    assets::PackageManifest manifest;
    manifest.PackageName = "DefaultPackage";
    manifest.PackageVersion = "v1";
    // Taken by reference because the XOR changes the bytes in place, before they are written.
    for (Stored& bundle : bundles) {
        if (bundle.storage == assets::BundleStorage::Stream)
            for (auto& byte : bundle.bytes)
                byte ^= zorvik::BundleKey;
        std::string file = bundle.name + ".bundle";
        testing_support::WriteText(BuiltinPackage() / file,
                                   {reinterpret_cast<const char*>(bundle.bytes.data()), bundle.bytes.size()});
        auto index = static_cast<std::uint32_t>(manifest.Bundles.size());
        // Size and hash are taken from the bytes as stored, after the XOR and with the damage in
        // them. The damaged bundle thus agrees with its manifest, and the fault is found in the
        // entry and not in the file.
        manifest.AddBundle({bundle.name,
                            file,
                            bundle.bytes.size(),
                            assets::download::Sha256Hex(bundle.bytes),
                            bundle.storage,
                            {}});
        manifest.AddAsset({bundle.location, assets::AssetKind::RawFile, index});
    }
    ASSERT_TRUE(manifest.Index().Ok());
    testing_support::WriteText(Manifest(), manifest.ToJson());
    testing_support::WriteText(BuiltinPackage() / "DefaultPackage.version", "v1");
    assets::ResourcePackage& package = InitOffline();
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    EXPECT_EQ(RawText(package, "ol"), "hello");
    EXPECT_EQ(RawText(package, "table"), text);
    // The error names the entry as well as the cause, and the two loads before it show that the
    // other bundles are not affected.
    EXPECT_EQ(
        RawText(package, "broken"),
        "<bundle: entry \"broken\": bad zstd data (Restored data doesn't match checksum) (bundle damaged)>");
}

// A cached file that a patch of a missing bundle applies to stays through a clearing; once the new file is in
// place the next clearing takes the old one.
TEST_F(PackageTest, ClearingKeepsAnOldFileUntilItsNewOneIsInPlace) {
    assets::ResourcePackage& package = Package();
    auto initialized =
        package.InitializeAsync(assets::HostPlayModeParameters{nullptr, nullptr, "http://h/1", ""});
    Await(*initialized);
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    // A file's hash is part of its name in the cache. The contents written below do not match
    // these hashes, so keeping and clearing go by name.
    const std::string oldHash(64, 'a'), newHash(64, 'b'), otherHash(64, 'c');
    assets::PackageManifest manifest;
    manifest.PackageName = "DefaultPackage";
    manifest.PackageVersion = "v2";
    manifest.AddBundle(
        {"table", "table_" + newHash + ".bundle", 5, newHash, assets::BundleStorage::Plain, {}});
    // Applies to bundle 0 and starts from the old hash. This patch is the one reason to keep the
    // old file; no patch starts from the hash of the stale one.
    manifest.AddPatch({0, oldHash, oldHash + "_" + newHash + ".patch", 3, std::string(64, 'd')});
    ASSERT_TRUE(manifest.Index().Ok());
    package.SetActiveManifest(std::move(manifest));
    fs::path bundles = package.Cache().BundlesFolder();
    testing_support::WriteText(bundles / ("table_" + oldHash + ".bundle"), "old");
    testing_support::WriteText(bundles / ("stale_" + otherHash + ".bundle"), "stale");
    // Runs one clearing to its end, so that the folder can be looked at straight afterwards.
    auto clear = [&] {
        auto operation = assets::ClearUnusedCacheFilesAsync(package);
        Await(*operation);
        EXPECT_EQ(operation->Status(), EOperationStatus::Succeed) << operation->Error();
    };
    clear();
    EXPECT_TRUE(fs::exists(bundles / ("table_" + oldHash + ".bundle")));
    EXPECT_FALSE(fs::exists(bundles / ("stale_" + otherHash + ".bundle")));
    // Five bytes, the size given in the manifest, so the bundle counts as present and its patch is
    // no longer needed.
    testing_support::WriteText(bundles / ("table_" + newHash + ".bundle"), "new!!");
    clear();
    EXPECT_FALSE(fs::exists(bundles / ("table_" + oldHash + ".bundle")));
    EXPECT_TRUE(fs::exists(bundles / ("table_" + newHash + ".bundle")));
}

// The downloader gets the smallest listed patch that applies to a cached file and is worth it; the count and
// total show what will be fetched. A patch past its limit is not taken even when its old file is there.
TEST_F(PackageTest, APatchIsChosenFromTheCacheWithinItsLimit) {
    assets::ResourcePackage& package = Package();
    auto operation =
        package.InitializeAsync(assets::HostPlayModeParameters{nullptr, nullptr, "http://h/1", ""});
    Await(*operation);
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    // Three old versions, named for what should become of their patches. "notCached" gets no file
    // below.
    const std::string overLimit(64, 'a'), fits(64, 'b'), notCached(64, 'c'), newHash(64, 'f');
    assets::PackageManifest manifest;
    manifest.PackageName = "DefaultPackage";
    manifest.PackageVersion = "v2";
    manifest.AddBundle(
        {"table", "table_" + newHash + ".bundle", 1000, newHash, assets::BundleStorage::Plain, {}});
    // The whole bundle is 1000 bytes. The patch of 100 has no old file in the cache and the one of
    // 501 is past the limit, so the one of 300 is left.
    for (const auto& [from, size] :
         {std::pair{overLimit, 501}, std::pair{fits, 300}, std::pair{notCached, 100}})
        manifest.AddPatch(
            {0, from, from + "_" + newHash + ".patch", static_cast<std::uint64_t>(size), newHash});
    ASSERT_TRUE(manifest.Index().Ok());
    package.SetActiveManifest(std::move(manifest));
    fs::path bundles = package.Cache().BundlesFolder();
    testing_support::WriteText(bundles / ("table_" + overLimit + ".bundle"), "old");
    testing_support::WriteText(bundles / ("table_" + fits + ".bundle"), "old");
    auto downloader = assets::ResourceDownloaderOperation::Create(package, 10, 3, 60);
    EXPECT_EQ(downloader->TotalDownloadCount(), 1);
    EXPECT_EQ(downloader->TotalDownloadBytes(), 300);
    // Now the only old file left belongs to the patch of 501 bytes. A new downloader is needed
    // because the choice is made when it is created.
    fs::remove(bundles / ("table_" + fits + ".bundle"));
    downloader = assets::ResourceDownloaderOperation::Create(package, 10, 3, 60);
    EXPECT_EQ(downloader->TotalDownloadBytes(), 1000) << "the whole file, not the patch past its limit";
}

// A patch over plain bytes is taken only when this launcher encodes as the build did (the same zstd); else
// the stored-bytes patch, else the whole file. Its old file may be a built-in bundle as well as a cached one.
TEST_F(PackageTest, APlainPatchNeedsTheSameCodecAndAppliesToABuiltinFileToo) {
    // The built-in folder is empty at the start, so the package begins without a manifest. A file
    // put there later is found because the query looks at the disk each time.
    UseBuiltin(_out / "builtin");
    std::map<std::string, int> asked;
    assets::ResourcePackage& package = Package();
    auto operation = package.InitializeAsync(assets::HostPlayModeParameters{
        nullptr, std::make_unique<TestQuery>(_out / "builtin" / "AssetPackages", &asked), "http://h/1", ""});
    Await(*operation);
    ASSERT_EQ(package.InitializeStatus(), EOperationStatus::Succeed);
    const std::string cached(64, 'b'), builtin(64, 'c'), newHash(64, 'f');
    // One old version lies in the cache and another among the built-in files, under different
    // hashes, so a row picks the place through plainFrom.
    testing_support::WriteText(package.Cache().BundlesFolder() / ("table_" + cached + ".bundle"), "old");
    testing_support::WriteText(BuiltinPackage() / ("table_" + builtin + ".bundle"), "old");
    struct Case {
        std::string name;
        std::string zstd;
        std::string plainFrom;
        std::int64_t total;
    };
    // Taken from the running library, so the rows of the same codec hold whichever zstd version
    // the test is linked with.
    const std::string ours(assets::EntryCodec::ZstdVersion());
    // The total tells which way was chosen: 100 is the plain patch, 300 the one over stored bytes,
    // and 1000 would be the whole file. The third row has the old file and the smaller patch, yet
    // must pay 300 because its codec differs.
    const Case cases[] = {
        {"the same codec, a cached old file", ours, cached, 100},
        {"the same codec, a built-in old file", ours, builtin, 100},
        {"another zstd: the stored-bytes patch", "0.0.1", cached, 300},
        {"no codec recorded", "", cached, 300},
    };
    for (const Case& test : cases) {
        // Made anew for each case, since the one before was moved into the package.
        assets::PackageManifest manifest;
        manifest.PackageName = "DefaultPackage";
        manifest.PackageVersion = "v2";
        manifest.AddBundle({"table",
                            "table_" + newHash + ".bundle",
                            1000,
                            newHash,
                            assets::BundleStorage::Plain,
                            {test.zstd, 12, assets::EntryCodec::DefaultFrameSize}});
        // This patch is there in all four cases and its old file is in the cache, so a refused
        // plain patch falls back to 300 and not to the whole file.
        manifest.AddPatch({0, cached, cached + "_" + newHash + ".patch", 300, newHash});
        manifest.AddPatch(
            {0, test.plainFrom, test.plainFrom + "_" + newHash + ".plain.patch", 100, newHash, true});
        ASSERT_TRUE(manifest.Index().Ok());
        package.SetActiveManifest(std::move(manifest));
        auto downloader = assets::ResourceDownloaderOperation::Create(package, 10, 3, 60);
        EXPECT_EQ(downloader->TotalDownloadBytes(), test.total) << test.name;
    }
    // Only the second row has a patch from the built-in version, so the query is asked for that
    // file once over the four downloaders. Files found in the cache need no question.
    EXPECT_EQ(asked["DefaultPackage/table_" + builtin + ".bundle"], 1);
}

} // namespace

} // namespace zorvik
