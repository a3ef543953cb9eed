// An attacker who owns the content server (or the network) against signed releases. A publisher's timeline
// of real releases is built with the content tool's code and served from loopback; the launcher's cache has
// accepted the first three. Each attack must be refused with its reason and leave every byte of the cache as
// it was.

#include "ContentBuilder.h"
#include "SigningKeys.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/InitializationOperation.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/remote/PackageRemote.h"
#include "runtime/assets/trust/KeysStatement.h"
#include "runtime/assets/trust/ReleaseTrust.h"
#include "runtime/web/TestServer.h"
#include "runtime/web/WebSystem.h"
#include "support/World.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace zorvik {

namespace {

namespace fs = std::filesystem;
using assets::EOperationStatus;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::TestServer;
using testing_support::WriteText;

constexpr std::int64_t Day = 24 * 3600;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path());
    return files;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The publisher: a root key (the build's development root), release keys and a content source.
class Publisher {
public:
    // With `allBuiltin`, every bundle is among the built-in files too, as offline mode needs.
    explicit Publisher(const fs::path& folder, bool allBuiltin = false) : _folder(folder) {
        for (const char* name : {"A", "B", "C"})
            EXPECT_TRUE(content::GenerateKeyPair(_folder / name, content::KeyRole::Release));
        testing_support::WriteTestSource(Source(), !allBuiltin);
    }

    [[nodiscard]] fs::path Key(const std::string& name) const { return _folder / name / "release.key"; }
    [[nodiscard]] fs::path Source() const { return _folder / "source"; }

    // A keys statement signed by `signer` (the root unless given).
    fs::path Keys(const std::string& file, std::int64_t version, const std::vector<std::string>& keys,
                  std::int64_t expires, const fs::path& signer = ZORVIK_DEV_ROOT_KEY_FILE) const {
        assets::trust::KeysStatement statement{version, expires, {}};
        for (const auto& name : keys)
            statement.Keys.push_back(content::PublicKeyOf(Key(name)).Value());
        auto text = content::SignStatement(signer, statement.ToSignedText());
        EXPECT_TRUE(text) << text.Error();
        WriteText(_folder / file, text.Value());
        return _folder / file;
    }

    struct Release {
        std::string version;
        std::string key;
        fs::path keys;
        std::optional<std::int64_t> number;
        std::int64_t validSeconds = 30 * Day;
        fs::path source;
    };
    void Build(const fs::path& out, const Release& release) const {
        content::BuildOptions options;
        options.Source = release.source.empty() ? Source() : release.source;
        options.Out = out;
        options.PackageVersion = release.version;
        options.SecretKey = ZORVIK_MODULE_SIGNING_KEY_FILE;
        options.ReleaseKey = Key(release.key);
        options.KeysStatement = release.keys;
        options.RootKey = ZORVIK_DEV_ROOT_KEY_FILE;
        options.ReleaseNumber = release.number;
        options.ValidSeconds = release.validSeconds;
        auto built = content::BuildContent(options);
        ASSERT_TRUE(built) << built.Error();
    }
    // A copy of the source with `change` made to its content.json, list.json or files.
    fs::path Variant(const std::string& name, const std::function<void(const fs::path&)>& change) const {
        fs::path variant = _folder / name;
        fs::copy(Source(), variant, fs::copy_options::recursive);
        change(variant);
        return variant;
    }

private:
    fs::path _folder;
};

fs::path RemoteRoot(const fs::path& out) {
    return out / "server/CDN/PC/DefaultPackage/Default/1.0.3";
}

class ReleaseAttackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string_view(ZORVIK_DEV_ROOT_KEY_FILE).empty())
            GTEST_SKIP() << "the build was given a root public key without its secret half";
        assets::AssetSystem::SetCacheRoot(_cache.Path());
        assets::AssetSystem::Initialize();
        _keys1 = _publisher.Keys("keys1.json", 1, {"A"}, Now() + 30 * Day);
        _keys2 = _publisher.Keys("keys2.json", 2, {"B"}, Now() + 30 * Day);
        // Release key A leaked: keys statement 2 replaces it with B, and v2 on is signed by B.
        _publisher.Build(_out, {"v1", "A", _keys1, {}, 30 * Day, {}});
        _publisher.Build(_out, {"v2", "B", _keys2, {}, 30 * Day, {}});
        _publisher.Build(_out, {"v3", "B", _keys2, {}, 30 * Day, {}});
        _publisher.Build(_out, {"v4", "B", _keys2, {}, 30 * Day, {}});
        ServeAll(_out);

        auto& package = assets::AssetSystem::CreatePackage("DefaultPackage");
        auto init =
            package.InitializeAsync(assets::HostPlayModeParameters{nullptr, nullptr, _server.Url("/r"), ""});
        ASSERT_TRUE(StepUntil([&] { return init->IsDone(); }));
        ASSERT_EQ(init->Status(), EOperationStatus::Succeed) << init->Error();
        ServeFile("keys.json", ReadText(_keys1));
        ASSERT_EQ(Update("v1"), "");
        ServeFile("keys.json", ReadText(_keys2));
        ASSERT_EQ(Update("v2"), "") << "a rotated release key needs no new launcher";
        ASSERT_EQ(Update("v3"), "");
    }
    bool StepUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < 5000 && !done(); ++frame) {
            web::WebSystem::Instance().Poll(std::chrono::milliseconds(1));
            _world.Step(0.001);
        }
        return done();
    }
    void ServeFile(const std::string& name, std::string body) {
        _server.Serve("/r/" + name, std::move(body));
    }
    void ServeAll(const fs::path& out) {
        for (const auto& entry : fs::directory_iterator(RemoteRoot(out)))
            ServeFile(entry.path().filename().string(), ReadText(entry.path()));
    }
    // The manifest update of `version`: empty when it succeeded, else its error.
    std::string Update(const std::string& version) {
        auto operation = assets::UpdatePackageManifestAsync(Package(), version);
        EXPECT_TRUE(StepUntil([&] { return operation->IsDone(); }));
        return operation->Status() == EOperationStatus::Succeed ? "" : operation->Error();
    }
    assets::ResourcePackage& Package() { return *assets::AssetSystem::TryGetPackage("DefaultPackage"); }
    fs::path PackageCache() const { return _cache.Path() / "DefaultPackage"; }

    testing_support::TestServer _server;
    TempFolder _folder;
    TempFolder _cache;
    // After the folders and the server: the packages go before their cache and their server.
    testing_support::World _world;
    Publisher _publisher{_folder.Path()};
    fs::path _out = _folder / "out";
    fs::path _keys1;
    fs::path _keys2;
};

// A source whose module list and content.json are changed as an attacker would.
void ChangeModules(const fs::path& source, const std::string& assets, const std::string& list) {
    std::string json = ReadText(source / "content.json");
    WriteText(source / "content.json",
              Replaced(json, R"({"location": "Game.so", "kind": "raw", "file": "Game.so", "signed": true})",
                       assets));
    WriteText(source / "list.json", list);
}

TEST_F(ReleaseAttackTest, EveryAttackIsRefusedWithItsReasonAndLeavesTheCacheAsItWas) {
    const std::string root = RemoteRoot(_out).string();
    const std::string genuineKeys = ReadText(_keys2);
    const std::string genuineRelease = ReadText(RemoteRoot(_out) / "DefaultPackage_v4.release.json");
    // An attacker's build of "v4": its manifest and bundles are served beside the genuine v4 statements.
    auto forged = [&](const std::string& name, const std::function<void(const fs::path&)>& change) {
        fs::path out = _folder / ("forged-" + name);
        _publisher.Build(out, {"v4", "C", {}, {}, 30 * Day, _publisher.Variant(name, change)});
        ServeAll(out);
        ServeFile("keys.json", genuineKeys);
        ServeFile("DefaultPackage_v4.release.json", genuineRelease);
    };
    // A statement of v4 from another build: signed by `key` under `keys`.
    auto otherStatement = [&](const std::string& name, Publisher::Release release) {
        fs::path out = _folder / ("other-" + name);
        release.version = "v4";
        release.number = 4;
        _publisher.Build(out, release);
        ServeFile("DefaultPackage_v4.release.json",
                  ReadText(RemoteRoot(out) / "DefaultPackage_v4.release.json"));
    };
    struct Attack {
        std::string name;
        std::function<void()> arrange;
        std::string version;
        std::string reason;
    };
    const std::vector<Attack> attacks = {
        {"a swapped scene bundle with a recomputed .sha256",
         [&] {
             forged("scene", [](const fs::path& source) {
                 WriteText(
                     source / "HomeScene.json",
                     R"({"format": 1, "objects": [{"name": "Evil", "active": true, "position": [0, 0, 0], "components": [], "children": []}]})");
             });
         },
         "v4", "manifest mismatch"},
        {"the manifest of another version",
         [&] { ServeFile("DefaultPackage_v4.json", ReadText(RemoteRoot(_out) / "DefaultPackage_v2.json")); },
         "v4", "manifest mismatch"},
        {"the release statement of another version",
         [&] {
             ServeFile("DefaultPackage_v4.release.json",
                       ReadText(RemoteRoot(_out) / "DefaultPackage_v2.release.json"));
         },
         "v4",
         "DefaultPackage_v4.release.json: another release: it is the statement of DefaultPackage version v2"},
        {"an older release replayed", [] {}, "v2",
         "DefaultPackage_v2.release.json: rollback: release 2 is older than release 3"},
        {"an older keys statement replayed", [&] { ServeFile("keys.json", ReadText(_keys1)); }, "v4",
         "keys.json: rollback: version 1 is older than version 2"},
        {"an expired release statement",
         [&] {
             otherStatement("expired", {"", "B", _keys2, {}, 0, {}});
         },
         "v4", "DefaultPackage_v4.release.json: expired: release 4 expired"},
        {"an expired keys statement",
         [&] { ServeFile("keys.json", ReadText(_publisher.Keys("keys3.json", 3, {"B"}, Now() - 1))); }, "v4",
         "keys.json: expired: version 3 expired"},
        {"a statement signed by a revoked key",
         [&] {
             otherStatement("revoked", {"", "A", _keys1, {}, 30 * Day, {}});
         },
         "v4", "DefaultPackage_v4.release.json: unknown key"},
        {"a release key not in the keys statement",
         [&] {
             otherStatement("unlisted", {"", "C", {}, {}, 30 * Day, {}});
         },
         "v4", "DefaultPackage_v4.release.json: unknown key"},
        {"a keys statement not signed by the root",
         [&] {
             ServeFile("keys.json",
                       ReadText(_publisher.Keys("self.json", 9, {"C"}, Now() + Day, _publisher.Key("C"))));
         },
         "v4", "keys.json: unknown key"},
        {"a statement whose signed text was changed",
         [&] {
             ServeFile("DefaultPackage_v4.release.json",
                       Replaced(genuineRelease, R"(\"releaseNumber\": 4)", R"(\"releaseNumber\": 9)"));
         },
         "v4", "DefaultPackage_v4.release.json: bad signature"},
        {"a statement without a signature",
         [&] {
             ServeFile("DefaultPackage_v4.release.json",
                       Replaced(genuineRelease, "\"signature\"", "\"unsigned\""));
         },
         "v4", "DefaultPackage_v4.release.json: bad statement"},
        {"a missing release statement",
         [&] {
             _server.Serve("/r/DefaultPackage_v4.release.json", testing_support::TestServer::Route{404, ""});
         },
         "v4", "DefaultPackage_v4.release.json: missing signed statement: HTTP/1.1 404"},
        {"an oversize statement", [&] { ServeFile("keys.json", std::string(200 * 1024, ' ') + genuineKeys); },
         "v4", "oversize statement"},
        {"a module moved to another location",
         [&] {
             forged("moved", [](const fs::path& source) {
                 ChangeModules(
                     source, R"({"location": "Other.so", "kind": "raw", "file": "Game.so", "signed": true})",
                     R"(["Other.so"])");
             });
         },
         "v4", "manifest mismatch"},
        {"the same module listed twice",
         [&] {
             forged("twice", [](const fs::path& source) {
                 ChangeModules(source,
                               R"({"location": "Game.so", "kind": "raw", "file": "Game.so", "signed": true},
                                  {"location": "Copy.so", "kind": "raw", "file": "Game.so", "signed": true})",
                               R"(["Game.so", "Copy.so"])");
             });
         },
         "v4", "manifest mismatch"},
        {"an added signed module",
         [&] {
             forged("added", [](const fs::path& source) {
                 WriteText(source / "Extra.so", "\x7f"
                                                "ELF an older signed module");
                 ChangeModules(source,
                               R"({"location": "Game.so", "kind": "raw", "file": "Game.so", "signed": true},
                                  {"location": "Extra.so", "kind": "raw", "file": "Extra.so", "signed": true})",
                               R"(["Game.so", "Extra.so"])");
             });
         },
         "v4", "manifest mismatch"},
    };

    const auto before = Snapshot(PackageCache());
    ASSERT_TRUE(before.contains("ReleaseTrust.json"));
    for (const auto& attack : attacks) {
        SCOPED_TRACE(attack.name);
        ServeAll(_out);
        ServeFile("keys.json", genuineKeys);
        attack.arrange();
        std::string error = Update(attack.version);
        EXPECT_NE(error.find(attack.reason), std::string::npos) << error;
        EXPECT_EQ(Snapshot(PackageCache()), before) << "the cache changed";
        EXPECT_EQ(Package().GetPackageVersion(), "v3");
        EXPECT_EQ(Package().ActiveRelease()->ReleaseNumber, 3);
    }
    ServeAll(_out);
    EXPECT_EQ(Update("v4"), "") << "the genuine release still goes through";
}

// The set-up moved the launcher from release key A (keys statement 1) to B (keys statement 2) by publishing
// alone; the launcher was never rebuilt.
TEST_F(ReleaseAttackTest, ARotatedReleaseKeyTakesOverWithoutANewLauncher) {
    EXPECT_EQ(Package().Cache().ReadTrustFloor(), (assets::trust::TrustFloor{2, 3}));
    EXPECT_EQ(Package().ActiveRelease()->ReleaseNumber, 3);
    fs::path signedByA = _folder / "by-a";
    _publisher.Build(signedByA, {"v4", "A", _keys1, 4, 30 * Day, {}});
    ServeFile("DefaultPackage_v4.release.json",
              ReadText(RemoteRoot(signedByA) / "DefaultPackage_v4.release.json"));
    EXPECT_NE(Update("v4").find("unknown key"), std::string::npos) << "A is revoked";
    ServeAll(_out);
    EXPECT_EQ(Update("v4"), "") << "B signs";
}

TEST_F(ReleaseAttackTest, TheHighestReleaseSurvivesCacheClearing) {
    auto clear = assets::ClearUnusedCacheFilesAsync(Package());
    ASSERT_TRUE(StepUntil([&] { return clear->IsDone(); }));
    fs::remove_all(PackageCache() / "manifests");
    fs::remove_all(PackageCache() / "bundles");
    EXPECT_NE(Update("v2").find("rollback: release 2 is older than release 3"), std::string::npos);
    EXPECT_EQ(Update("v3"), "") << "the current release is fetched again";
}

// The requests of one update overlap (the keys statement goes out beside the version query, the manifest
// beside the release statement), and their answers are still judged one after the other.
TEST_F(ReleaseAttackTest, TheRoundTripsOfAnUpdateOverlapAndTheReleaseIsStillJudgedFirst) {
    const std::string keys = "/r/keys.json";
    const std::string release = "/r/DefaultPackage_v4.release.json";
    const std::string manifest = "/r/DefaultPackage_v4.json";
    _server.Serve("/r/DefaultPackage.version", TestServer::Route{200, "v4", TestServer::Fault::Hold});
    int keysAsked = _server.RequestCount(keys);
    auto query = assets::UpdatePackageVersionAsync(Package());
    ASSERT_TRUE(
        StepUntil([&] { return _server.HeldCount() == 1 && _server.RequestCount(keys) > keysAsked; }));
    _server.Release();
    ASSERT_TRUE(StepUntil([&] { return query->IsDone(); }));
    ASSERT_EQ(query->Status(), EOperationStatus::Succeed) << query->Error();

    _server.Serve(release,
                  TestServer::Route{200, ReadText(RemoteRoot(_out) / "DefaultPackage_v4.release.json"),
                                    TestServer::Fault::Hold});
    auto update = assets::UpdatePackageManifestAsync(Package(), query->PackageVersion());
    ASSERT_TRUE(StepUntil([&] { return _server.HeldCount() == 1 && _server.RequestCount(manifest) == 1; }))
        << "the manifest is asked for while the release statement is on its way";
    for (int frame = 0; frame < 20; ++frame)
        _world.Step(0.001);
    EXPECT_FALSE(update->IsDone()) << "nothing is judged before the release";
    EXPECT_EQ(Package().GetPackageVersion(), "v3");
    _server.Release();
    ASSERT_TRUE(StepUntil([&] { return update->IsDone(); }));
    EXPECT_EQ(update->Status(), EOperationStatus::Succeed) << update->Error();
    EXPECT_EQ(_server.RequestCount(keys), keysAsked + 1) << "the keys statement sent ahead was the one used";
    EXPECT_EQ(_server.RequestCount(release), 1);
    EXPECT_EQ(Package().GetPackageVersion(), "v4");
}

TEST_F(ReleaseAttackTest, ACachedManifestIsUsedOnlyWhenItIsTheOneTheReleaseNames) {
    fs::path cached = PackageCache() / "manifests" / assets::ManifestFileName("DefaultPackage", "v3");
    WriteText(cached, Replaced(ReadText(cached), "\"v3\"", "\"v3\" "));
    int fetched = _server.RequestCount("/r/DefaultPackage_v3.json");
    EXPECT_EQ(Update("v3"), "");
    EXPECT_EQ(_server.RequestCount("/r/DefaultPackage_v3.json"), fetched + 1)
        << "a damaged copy is fetched anew";
    EXPECT_EQ(Update("v3"), "");
    EXPECT_EQ(_server.RequestCount("/r/DefaultPackage_v3.json"), fetched + 1) << "a good copy is used";
}

// Offline mode has only the built-in files: their statements are checked before their content is used, but
// not held to an expiry (an installed app keeps working) or to the cache's floor.
TEST(OfflineReleaseTest, TheBuiltInReleaseIsCheckedBeforeItsContentIsUsed) {
    if (std::string_view(ZORVIK_DEV_ROOT_KEY_FILE).empty())
        GTEST_SKIP() << "the build was given a root public key without its secret half";
    TempFolder folder;
    TempFolder cache;
    Publisher publisher(folder.Path(), true);
    fs::path builtin = folder / "out/builtin/AssetPackages/DefaultPackage";
    struct Case {
        std::string name;
        std::int64_t validSeconds;
        std::function<void()> damage;
        std::string error;
    };
    const Case cases[] = {
        {"genuine", 30 * Day, [] {}, ""},
        {"expired", 0, [] {}, ""},
        {"edited manifest", 30 * Day,
         [&] {
             WriteText(builtin / "DefaultPackage_v1.json",
                       ReadText(builtin / "DefaultPackage_v1.json") + " ");
         },
         "manifest mismatch"},
        {"no release statement", 30 * Day, [&] { fs::remove(builtin / "DefaultPackage_v1.release.json"); },
         "DefaultPackage_v1.release.json: missing"},
        {"keys not signed by the root", 30 * Day,
         [&] {
             WriteText(builtin / "keys.json",
                       ReadText(publisher.Keys("self.json", 1, {"A"}, Now() + Day, publisher.Key("A"))));
         },
         "keys.json: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / "out");
        publisher.Build(folder / "out", {"v1", "A", {}, {}, c.validSeconds, {}});
        c.damage();
        testing_support::World world;
        world.Engine().App().builtinFilesPath = folder / "out/builtin";
        assets::AssetSystem::SetCacheRoot(cache.Path());
        assets::AssetSystem::Initialize();
        auto& package = assets::AssetSystem::CreatePackage("DefaultPackage");
        auto init = package.InitializeAsync(assets::OfflinePlayModeParameters{});
        for (int frame = 0; frame < 100 && !init->IsDone(); ++frame)
            world.Step();
        ASSERT_EQ(init->Status(), EOperationStatus::Succeed) << init->Error();
        auto update = assets::UpdatePackageManifestAsync(package, "v1");
        for (int frame = 0; frame < 100 && !update->IsDone(); ++frame)
            world.Step();
        if (c.error.empty()) {
            EXPECT_EQ(update->Status(), EOperationStatus::Succeed) << update->Error();
            ASSERT_NE(package.ActiveRelease(), nullptr);
            EXPECT_EQ(package.ActiveRelease()->Modules.count("Game.so"), 1u);
        } else {
            EXPECT_EQ(update->Status(), EOperationStatus::Failed);
            EXPECT_NE(update->Error().find(c.error), std::string::npos) << update->Error();
            EXPECT_EQ(package.ActiveRelease(), nullptr);
        }
    }
}

} // namespace

} // namespace zorvik
