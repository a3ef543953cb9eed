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
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/assets/trust/ReleaseTrust.h"
#include "runtime/assets/trust/SignedStatement.h"
#include "runtime/tasks/Scheduler.h"
#include "runtime/web/TestServer.h"
#include "runtime/web/WebSystem.h"
#include "support/LogRecorder.h"
#include "support/World.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace zorvik {

namespace {

namespace fs = std::filesystem;
using assets::EOperationStatus;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::TestServer;
using testing_support::WriteText;

// Counted in seconds, like the expiry times it is added to: 30 * Day is 2,592,000 seconds.
constexpr std::int64_t Day = 24 * 3600;

// Whole seconds since the Unix epoch, from the wall clock rather than a steady one, because the
// tests add offsets to it to make the absolute expiry written into a keys statement. `Now() - 1`
// is therefore an expiry that has already passed.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Maps each path relative to `folder` to the file's content, so comparing two snapshots
    // catches an added, removed, renamed or edited file. Folders have no entry of their own, so a
    // new empty folder would go unnoticed. The iterator throws when `folder` does not exist.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path());
    return files;
}

// Replaces the first occurrence and leaves later ones alone. A missing `from` fails the test at
// once, because an edit that changed nothing would leave a forgery identical to the genuine text.
// The text is still returned, since a fatal assertion cannot be used in a function that returns a
// value.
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
        // Each name gets a folder of its own, where `Key` looks for `release.key`. The three pairs
        // are independent, so a test can list one key in a keys statement and sign with another.
        for (const char* name : {"A", "B", "C"})
            EXPECT_TRUE(content::GenerateKeyPair(_folder / name, content::KeyRole::Release));
        testing_support::WriteTestSource(Source(), !allBuiltin);
    }

    [[nodiscard]] fs::path Key(const std::string& name) const { return _folder / name / "release.key"; }
    [[nodiscard]] fs::path Source() const { return _folder / "source"; }

    // A keys statement signed by `signer` (the root unless given).
    fs::path Keys(const std::string& file, std::int64_t version, const std::vector<std::string>& keys,
                  std::int64_t expires, const fs::path& signer = ZORVIK_DEV_ROOT_KEY_FILE) const {
        // The entries hold public keys, taken from the same key files that later sign releases.
        // The signature covers exactly the text of `ToSignedText`. Nothing here checks that
        // `signer` is the root, which is how a test makes a statement that vouches for itself.
        assets::trust::KeysStatement statement{version, expires, {}};
        for (const auto& name : keys)
            statement.Keys.push_back(content::PublicKeyOf(Key(name)).Value());
        auto text = content::SignStatement(signer, statement.ToSignedText());
        EXPECT_TRUE(text) << text.Error();
        WriteText(_folder / file, text.Value());
        return _folder / file;
    }

    // The tests fill this by position, so the field order matters: {"v4", "B", _keys2, 4, 30 *
    // Day, source} is version, signing key, keys statement, number, validity and source. Adding or
    // moving a field changes the meaning of those lists, in places without a compile error.
    struct Release {
        std::string version;
        std::string key;
        fs::path keys;
        // Left empty, the number is chosen by the builder, which counts on from the releases in
        // the same output folder: v1, v2 and v3 built one after another become 1, 2 and 3. A build
        // in a separate folder needs an explicit number if it has to stand above the launcher's
        // floor.
        std::optional<std::int64_t> number;
        std::int64_t validSeconds = 30 * Day;
        // Empty means the publisher's own source; otherwise a folder made by `Variant`.
        fs::path source;
    };
    // The fatal assertion returns from this helper only. The calling test is marked as failed but
    // goes on with its next statement.
    void Build(const fs::path& out, const Release& release) const {
        auto built = TryBuild(out, release);
        ASSERT_TRUE(built) << built.Error();
    }
    // Hands the result back instead of asserting, for a test that expects the build itself to be
    // refused.
    base::Result<content::BuildSummary> TryBuild(const fs::path& out, const Release& release) const {
        content::BuildOptions options;
        options.Source = release.source.empty() ? Source() : release.source;
        options.Out = out;
        options.PackageVersion = release.version;
        // The module signing key is the same in every build, whichever release key signs. A forged
        // release can therefore carry modules signed with the usual key, and it is left to the
        // release statement to refuse them.
        options.SecretKey = ZORVIK_MODULE_SIGNING_KEY_FILE;
        options.ReleaseKey = Key(release.key);
        options.KeysStatement = release.keys;
        options.RootKey = ZORVIK_DEV_ROOT_KEY_FILE;
        options.ReleaseNumber = release.number;
        options.ValidSeconds = release.validSeconds;
        return content::BuildContent(options);
    }
    // A copy of the source with `change` made to its content.json, list.json or files.
    fs::path Variant(const std::string& name, const std::function<void(const fs::path&)>& change) const {
        // The name must be new within the publisher's folder: a recursive copy without an
        // overwrite option throws when it meets a file that is already there. The change is made
        // to the copy, so the shared source stays the same for later builds.
        fs::path variant = _folder / name;
        fs::copy(Source(), variant, fs::copy_options::recursive);
        change(variant);
        return variant;
    }

private:
    fs::path _folder;
};

// The folder of a build whose files the server hands out. The default resource version is the one
// `StartPackage` gives the package, and a build from a source with another VERSION.txt lands in
// another folder.
fs::path RemoteRoot(const fs::path& out, const std::string& resourceVersion = "1.0.3") {
    return out / "server/CDN/PC/DefaultPackage/Default" / resourceVersion;
}

// Says a built-in file is there when it is in the folder, as an app's query service does.
class BuiltinQuery : public assets::IQueryServices {
public:
    // File names are asked for relative to this folder. The disk is looked at on every call, so a
    // file removed after start-up is reported as absent.
    explicit BuiltinQuery(fs::path folder) : _folder(std::move(folder)) {}
    bool QueryBuiltinAssets(const std::string& fileName) override { return fs::exists(_folder / fileName); }

private:
    fs::path _folder;
};

// A launcher's package in host mode against a loopback server, with its cache and state folders.
class LoopbackRelease : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves this function only. A derived `SetUp` goes on after calling this one and
        // has to ask `IsSkipped()` itself before it signs anything with the root key.
        if (std::string_view(ZORVIK_DEV_ROOT_KEY_FILE).empty())
            GTEST_SKIP() << "the build was given a root public key without its secret half";
        // Both roots are set before the system is initialized. They are separate folders, so that
        // a test can empty the cache and leave the record of accepted releases in place.
        assets::AssetSystem::SetCacheRoot(_cache.Path());
        assets::AssetSystem::SetStateRoot(_state.Path());
        assets::AssetSystem::Initialize();
    }
    // Initializes the package; with `builtin`, the app's built-in files are those of that build output.
    void StartPackage(const fs::path& builtin = {}) {
        // The query stays null without built-in files. With them, the app is pointed at the
        // `builtin` folder and the query at `AssetPackages` inside it, since the names it is asked
        // for start below that level. Both are in place before initialization starts.
        std::unique_ptr<assets::IQueryServices> query;
        if (!builtin.empty()) {
            _world.Engine().App().builtinFilesPath = builtin / "builtin";
            query = std::make_unique<BuiltinQuery>(builtin / "builtin/AssetPackages");
        }
        auto& package = assets::AssetSystem::CreatePackage("DefaultPackage");
        package.SetResourceVersion("1.0.3");
        auto init = package.InitializeAsync(
            assets::HostPlayModeParameters{nullptr, std::move(query), _server.Url("/r"), ""});
        ASSERT_TRUE(StepUntil([&] { return init->IsDone(); }));
        ASSERT_EQ(init->Status(), EOperationStatus::Succeed) << init->Error();
    }
    // Each round first moves the network along and then runs one frame, as an operation needs both
    // to finish. The limit is 5000 frames of 1 ms, or 5 seconds of frame time, so a stuck
    // operation ends in a false result rather than a hang. The condition is asked once more at the
    // end to count the last frame's work.
    bool StepUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < 5000 && !done(); ++frame) {
            web::WebSystem::Instance().Poll(std::chrono::milliseconds(1));
            _world.Step(0.001);
        }
        return done();
    }
    // Serving a name again replaces what was served under it, which is how tests swap a genuine
    // file for a forged one and back.
    void ServeFile(const std::string& name, std::string body) {
        _server.Serve("/r/" + name, std::move(body));
    }
    // Serves the build's own keys.json along with everything else, so a test that wants another
    // keys statement has to serve it after this call. Names served before and absent from `out`
    // stay available, so files of an earlier build can still be fetched.
    void ServeAll(const fs::path& out, const std::string& resourceVersion = "1.0.3") {
        for (const auto& entry : fs::directory_iterator(RemoteRoot(out, resourceVersion)))
            ServeFile(entry.path().filename().string(), ReadText(entry.path()));
    }
    // The manifest update of `version`: empty when it succeeded, else its error.
    std::string Update(const std::string& version) {
        // Runs the update to its end and turns the outcome into text, so one comparison with ""
        // checks for success and a search in the result checks the reason of a refusal. Running
        // out of frames is recorded as a failure of its own.
        auto operation = assets::UpdatePackageManifestAsync(Package(), version);
        EXPECT_TRUE(StepUntil([&] { return operation->IsDone(); }));
        return operation->Status() == EOperationStatus::Succeed ? "" : operation->Error();
    }
    assets::ResourcePackage& Package() { return *assets::AssetSystem::TryGetPackage("DefaultPackage"); }
    fs::path PackageCache() const { return _cache.Path() / "DefaultPackage"; }
    fs::path TrustFile() const { return _state.Path() / "DefaultPackage/ReleaseTrust.json"; }
    // A statement signed by release key `key` of the publisher, from its signed text.
    std::string SignedBy(const std::string& key, const std::string& signedText) const {
        // Gives an altered text a valid signature. The update then gets past the signature check,
        // and the refusal has to come from the rule the altered text breaks.
        auto text = content::SignStatement(_publisher.Key(key), signedText);
        EXPECT_TRUE(text) << text.Error();
        return text ? text.Value() : std::string();
    }

    testing_support::TestServer _server;
    TempFolder _folder;
    TempFolder _cache;
    TempFolder _state;
    // After the folders and the server: the packages go before their cache and their server.
    testing_support::World _world;
    // Declared after `_folder`, because members are constructed in declaration order and the
    // publisher writes its keys and source into that folder straight away. `_out` depends on it in
    // the same way.
    Publisher _publisher{_folder.Path()};
    fs::path _out = _folder / "out";
};

// Whether a line logged so far holds `text`.
bool Logged(const testing_support::LogRecorder& log, const std::string& text) {
    // Looks for a part of a line, because the damage warnings go on with a digest or a size that
    // the tests do not spell out.
    auto lines = log.Texts();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The signed text of a statement file.
std::string SignedText(const std::string& envelope) {
    // Takes the inner text out of the envelope. Inside the envelope it is a JSON string with
    // escaped quotes, so edits to the envelope search for \"releaseNumber\" and edits to this
    // result for plain quotes.
    auto parsed = assets::trust::SignedStatement::Parse(envelope);
    EXPECT_TRUE(parsed) << parsed.Error();
    return parsed ? parsed->Signed : std::string();
}

// The launcher starts each test on v3, release 3 of key B under keys statement 2. The output
// folder also holds v4, release 4, which is served but not yet accepted, so it can be forged or
// taken by the test.
class ReleaseAttackTest : public LoopbackRelease {
protected:
    void SetUp() override {
        LoopbackRelease::SetUp();
        // Returning from the base `SetUp` after a skip does not stop this one. Without the check
        // the signing below would run with an empty root key path.
        if (IsSkipped())
            return;
        _keys1 = _publisher.Keys("keys1.json", 1, {"A"}, Now() + 30 * Day);
        _keys2 = _publisher.Keys("keys2.json", 2, {"B"}, Now() + 30 * Day);
        // Release key A leaked: keys statement 2 replaces it with B, and v2 on is signed by B.
        _publisher.Build(_out, {"v1", "A", _keys1, {}, 30 * Day, {}});
        _publisher.Build(_out, {"v2", "B", _keys2, {}, 30 * Day, {}});
        _publisher.Build(_out, {"v3", "B", _keys2, {}, 30 * Day, {}});
        _publisher.Build(_out, {"v4", "B", _keys2, {}, 30 * Day, {}});
        // This leaves the keys.json of the last build on the server, which lists B alone.
        // Statement 1 has to be put in its place before v1, signed by A, can be accepted.
        ServeAll(_out);

        StartPackage();
        ServeFile("keys.json", ReadText(_keys1));
        ASSERT_EQ(Update("v1"), "");
        // Moves to keys statement 2 before asking for v2. From here the floor goes from release 2
        // to release 3 of key B, and statement 1 counts as a rollback.
        ServeFile("keys.json", ReadText(_keys2));
        ASSERT_EQ(Update("v2"), "") << "a rotated release key needs no new launcher";
        ASSERT_EQ(Update("v3"), "");
    }

    fs::path _keys1;
    fs::path _keys2;
};

// A source whose module list and content.json are changed as an attacker would.
void ChangeModules(const fs::path& source, const std::string& assets, const std::string& list) {
    // Two edits that belong together: the module's entry in content.json and the list of module
    // locations in list.json. The entry is matched as exact text, so a change to its spacing in
    // the test source makes `Replaced` fail the test.
    std::string json = ReadText(source / "content.json");
    WriteText(source / "content.json",
              Replaced(json, R"({"location": "Game.so", "kind": "raw", "file": "Game.so", "signed": true})",
                       assets));
    WriteText(source / "list.json", list);
}

TEST_F(ReleaseAttackTest, EveryAttackIsRefusedWithItsReasonAndLeavesTheCacheAsItWas) {
    const std::string root = RemoteRoot(_out).string();
    const std::string genuineKeys = ReadText(_keys2);
    // Read once, before any case runs, and used both as the statement served beside forged content
    // and as the text that other cases edit.
    const std::string genuineRelease = ReadText(RemoteRoot(_out) / "DefaultPackage_v4.release.json");
    // An attacker's build of "v4": its manifest and bundles are served beside the genuine v4 statements.
    auto forged = [&](const std::string& name, const std::function<void(const fs::path&)>& change) {
        // Key C signs this build, but that does not matter: both of its statements are overwritten
        // with the genuine ones afterwards. What remains is a consistent manifest and bundles
        // under a statement that names a different manifest. The order counts, since `ServeAll`
        // would otherwise bring back the forged statements.
        fs::path out = _folder / ("forged-" + name);
        _publisher.Build(out, {"v4", "C", {}, {}, 30 * Day, _publisher.Variant(name, change)});
        ServeAll(out);
        ServeFile("keys.json", genuineKeys);
        ServeFile("DefaultPackage_v4.release.json", genuineRelease);
    };
    // A statement of v4 from another build: signed by `key` under `keys`.
    auto otherStatement = [&](const std::string& name, Publisher::Release release) {
        // Only the release statement is taken from this build; the manifest and the bundles served
        // stay genuine. Callers leave version and number blank because they are set here. Number 4
        // lies above the accepted 3, so the refusal cannot come from a rollback and has to name
        // the fault of the case.
        fs::path out = _folder / ("other-" + name);
        release.version = "v4";
        release.number = 4;
        _publisher.Build(out, release);
        ServeFile("DefaultPackage_v4.release.json",
                  ReadText(RemoteRoot(out) / "DefaultPackage_v4.release.json"));
    };
    // `arrange` changes what the server holds, just before the update to `version`. `reason` is a
    // part of the expected error, so an update refused for some other cause still fails the case.
    struct Attack {
        std::string name;
        std::function<void()> arrange;
        std::string version;
        std::string reason;
    };
    const std::vector<Attack> attacks = {
        {"a swapped scene bundle with a recomputed .sha256",
         [&] {
             // The rebuilt bundle, its hash and its manifest all agree with one another. The
             // difference shows only against the manifest hash in the genuine statement.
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
             // Signed by B, which is listed, so the signature holds. Its number 2 is below the
             // accepted 3 as well, and the expected text pins which of the two is reported: the
             // wrong version.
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
             // Zero seconds of validity puts the expiry at the moment of the build. Key, keys
             // statement and number are all in order, which leaves the expiry as the reason.
             otherStatement("expired", {"", "B", _keys2, {}, 0, {}});
         },
         "v4", "DefaultPackage_v4.release.json: expired: release 4 expired"},
        {"an expired keys statement",
         [&] { ServeFile("keys.json", ReadText(_publisher.Keys("keys3.json", 3, {"B"}, Now() - 1))); }, "v4",
         "keys.json: expired: version 3 expired"},
        {"a statement signed by a revoked key",
         [&] {
             // The build is consistent in itself, since statement 1 lists A. It is served beside
             // statement 2, which lists B alone, and a launcher that looked at the signature
             // without that list would take it.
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
             // Version 9 is above the accepted 2 and the expiry lies ahead, so neither can be the
             // cause. The statement lists the very key that signed it, and being listed there
             // gives C no right to sign keys statements.
             ServeFile("keys.json",
                       ReadText(_publisher.Keys("self.json", 9, {"C"}, Now() + Day, _publisher.Key("C"))));
         },
         "v4", "keys.json: unknown key"},
        {"a statement whose signed text was changed",
         [&] {
             // The backslashes are part of the searched text, because the envelope keeps the
             // signed text as an escaped JSON string. The signature is left as it was for number 4
             // and no longer fits a text that says 9.
             ServeFile("DefaultPackage_v4.release.json",
                       Replaced(genuineRelease, R"(\"releaseNumber\": 4)", R"(\"releaseNumber\": 9)"));
         },
         "v4", "DefaultPackage_v4.release.json: bad signature"},
        {"a statement without a signature",
         [&] {
             // Renaming the member keeps the JSON well formed, so the case covers a signature that
             // is absent rather than wrong. The expected reason differs accordingly: a bad
             // statement, not a bad signature.
             ServeFile("DefaultPackage_v4.release.json",
                       Replaced(genuineRelease, "\"signature\"", "\"unsigned\""));
         },
         "v4", "DefaultPackage_v4.release.json: bad statement"},
        {"a release of another resource version",
         [&] {
             fs::path out = _folder / "other-resource-version";
             fs::path source = _publisher.Variant("resource-version", [](const fs::path& folder) {
                 // The builder takes the resource version from this file and writes to a 2.0.0
                 // folder, which is then served at the address the 1.0.3 launcher asks. B signs it
                 // as release 4, so the resource version is all that is out of place.
                 WriteText(folder / "VERSION.txt", "2.0.0");
             });
             _publisher.Build(out, {"v4", "B", _keys2, 4, 30 * Day, source});
             ServeAll(out, "2.0.0");
         },
         "v4",
         "DefaultPackage_v4.release.json: another resource version: it is the release of resource version "
         "2.0.0, not of 1.0.3"},
        {"a signed text with a member twice",
         [&] {
             // The text is taken out, given a second number and signed anew by B, so the signature
             // is valid. With both 4 and 9 present, two readers could disagree on the release
             // number, so the whole statement is refused.
             ServeFile("DefaultPackage_v4.release.json",
                       SignedBy("B", Replaced(SignedText(genuineRelease), R"("releaseNumber": 4)",
                                              R"("releaseNumber": 4, "releaseNumber": 9)")));
         },
         "v4", "DefaultPackage_v4.release.json: bad statement: it has the member \"releaseNumber\" twice"},
        {"an envelope with a member twice",
         [&] {
             // No new signature is needed here, since it covers the inner text and this edit is
             // made to the envelope around it.
             ServeFile("DefaultPackage_v4.release.json",
                       Replaced(genuineRelease, R"({"format": 1,)", R"({"format": 1, "format": 1,)"));
         },
         "v4", "DefaultPackage_v4.release.json: bad statement: it has the member \"format\" twice"},
        {"a release number past the limit",
         [&] {
             // One more than the highest number a statement may carry, and signed by B so that the
             // range check is reached. Accepting such a number would raise B's floor past what
             // later releases could reach.
             ServeFile("DefaultPackage_v4.release.json",
                       SignedBy("B", Replaced(SignedText(genuineRelease), R"("releaseNumber": 4)",
                                              R"("releaseNumber": 9007199254740992)")));
         },
         "v4", "bad statement: its release number 9007199254740992 is not between 1 and 9007199254740991"},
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
                 // The file stays the same and its location changes in both places. The module's
                 // bytes would pass any check of their own; the changed manifest is what gives the
                 // move away.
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
                 // The literal is split because a hex escape takes in every hex digit that
                 // follows. Written in one piece, the E of ELF would become part of the escape and
                 // the value would no longer fit a character.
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

    // Taken after the three accepted releases, so both snapshots have content. The check on the
    // trust file guards against comparing an empty state folder with another empty one.
    const auto before = Snapshot(PackageCache());
    const auto floorBefore = Snapshot(_state.Path());
    ASSERT_TRUE(floorBefore.contains("DefaultPackage/ReleaseTrust.json"));
    for (const auto& attack : attacks) {
        SCOPED_TRACE(attack.name);
        // The genuine files are put back before each case, and the case's own change comes last.
        // That undoes the previous case and leaves a single difference from a release that would
        // be accepted.
        ServeAll(_out);
        ServeFile("keys.json", genuineKeys);
        attack.arrange();
        std::string error = Update(attack.version);
        EXPECT_NE(error.find(attack.reason), std::string::npos) << error;
        // Comparing with the snapshots after every case, not once at the end, ties a stray write
        // to the case that caused it. Version and active release are checked too, because memory
        // could change while the files stay the same.
        EXPECT_EQ(Snapshot(PackageCache()), before) << "the cache changed";
        EXPECT_EQ(Snapshot(_state.Path()), floorBefore) << "the floor changed";
        EXPECT_EQ(Package().GetPackageVersion(), "v3");
        EXPECT_EQ(Package().ActiveRelease()->ReleaseNumber, 3);
    }
    // Without this, a v4 that was broken from the start would satisfy many of the cases above. It
    // also shows that none of the refused numbers, such as 9, was recorded as the new floor.
    ServeAll(_out);
    EXPECT_EQ(Update("v4"), "") << "the genuine release still goes through";
}

// The set-up moved the launcher from release key A (keys statement 1) to B (keys statement 2) by publishing
// alone; the launcher was never rebuilt.
TEST_F(ReleaseAttackTest, ARotatedReleaseKeyTakesOverWithoutANewLauncher) {
    std::string keyB = content::PublicKeyOf(_publisher.Key("B"))->KeyId();
    auto floor = Package().TrustFile().Read();
    ASSERT_TRUE(floor) << floor.Error();
    // The floor holds the version of the keys statement and the highest accepted number per key
    // id. B signed releases 2 and 3, so 3 is kept; the entry for A's release 1 is gone because
    // statement 2 no longer lists A.
    EXPECT_EQ(floor.Value(), (assets::trust::TrustFloor{2, {{keyB, 3}}})) << "A's numbers went with A";
    EXPECT_EQ(Package().ActiveRelease()->ReleaseNumber, 3);
    fs::path signedByA = _folder / "by-a";
    // Explicitly numbered 4, above the launcher's 3, since numbering in the new folder does not
    // continue from `_out`. Only the signing key can then be the cause of the refusal.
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
    // Deletes what the cleaning operation may keep, the current manifest and its bundles. The
    // floor lies under the state root and is out of reach of both steps.
    fs::remove_all(PackageCache() / "manifests");
    fs::remove_all(PackageCache() / "bundles");
    EXPECT_NE(Update("v2").find("rollback: release 2 is older than release 3"), std::string::npos);
    // Release 3 equals the floor and is accepted: a number is a rollback only when it is lower. A
    // strict comparison would lock a launcher with an emptied cache out of its own release.
    EXPECT_EQ(Update("v3"), "") << "the current release is fetched again";
}

// The requests of one update overlap (the keys statement goes out beside the version query, the manifest
// beside the release statement), and their answers are still judged one after the other.
TEST_F(ReleaseAttackTest, TheRoundTripsOfAnUpdateOverlapAndTheReleaseIsStillJudgedFirst) {
    const std::string keys = "/r/keys.json";
    const std::string release = "/r/DefaultPackage_v4.release.json";
    const std::string manifest = "/r/DefaultPackage_v4.json";
    // The server keeps this answer back until `Release()` is called, so the test can look at which
    // other requests go out in the meantime.
    _server.Serve("/r/DefaultPackage.version", TestServer::Route{200, "v4", TestServer::Fault::Hold});
    // The updates of the set-up have already asked for the keys statement, so later checks compare
    // with this count rather than with zero.
    int keysAsked = _server.RequestCount(keys);
    auto query = assets::UpdatePackageVersionAsync(Package());
    // Both conditions have to hold at once: the version answer is still held, and the keys request
    // has already arrived. If the requests ran one after the other, the second would not come true
    // and the wait would run out of frames.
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
    // Twenty more frames give the operation every chance to act on the manifest too early. It must
    // neither finish nor change the active version while the release statement is held.
    for (int frame = 0; frame < 20; ++frame)
        _world.Step(0.001);
    EXPECT_FALSE(update->IsDone()) << "nothing is judged before the release";
    EXPECT_EQ(Package().GetPackageVersion(), "v3");
    _server.Release();
    ASSERT_TRUE(StepUntil([&] { return update->IsDone(); }));
    EXPECT_EQ(update->Status(), EOperationStatus::Succeed) << update->Error();
    // One request in all for the two operations: the manifest update uses the keys statement
    // fetched beside the version query and does not ask again.
    EXPECT_EQ(_server.RequestCount(keys), keysAsked + 1) << "the keys statement sent ahead was the one used";
    EXPECT_EQ(_server.RequestCount(release), 1);
    EXPECT_EQ(Package().GetPackageVersion(), "v4");
}

TEST_F(ReleaseAttackTest, ACachedManifestIsUsedOnlyWhenItIsTheOneTheReleaseNames) {
    fs::path cached = PackageCache() / "manifests" / assets::ManifestFileName("DefaultPackage", "v3");
    // The added space sits outside the quotes, so the JSON still means the same. Only the bytes
    // differ from what the release names, which shows that the copy is checked by content and not
    // merely by whether it parses.
    WriteText(cached, Replaced(ReadText(cached), "\"v3\"", "\"v3\" "));
    // The set-up fetched this manifest once already, so the checks count from here: the damaged
    // copy costs one more request, and the second update, reading the copy just written, costs
    // none.
    int fetched = _server.RequestCount("/r/DefaultPackage_v3.json");
    EXPECT_EQ(Update("v3"), "");
    EXPECT_EQ(_server.RequestCount("/r/DefaultPackage_v3.json"), fetched + 1)
        << "a damaged copy is fetched anew";
    EXPECT_EQ(Update("v3"), "");
    EXPECT_EQ(_server.RequestCount("/r/DefaultPackage_v3.json"), fetched + 1) << "a good copy is used";
}

// The step's three requests share one deadline: with each answer 25 s of frame time late, the keys and the
// release statement come, and the manifest, which alone would have had 60 s of its own, ends the step at 60
// s.
// The manifest comes after the release when the cache holds a manifest of that version (here a damaged one,
// so it is fetched after all): the late request gets what is left of the step's 60 seconds, not 60 of its
// own.
TEST_F(ReleaseAttackTest, TheManifestUpdateGivesItsRequestsOneDeadlineTogether) {
    WriteText(PackageCache() / "manifests" / assets::ManifestFileName("DefaultPackage", "v4"), "damaged");
    // Both answers are held, so each request stays open until the test releases it or the deadline
    // passes.
    for (std::string name : {"DefaultPackage_v4.release.json", "DefaultPackage_v4.json"})
        _server.Serve("/r/" + name,
                      testing_support::TestServer::Route{200, ReadText(RemoteRoot(_out) / name),
                                                         testing_support::TestServer::Fault::Hold});
    // Deadlines are measured in the scheduler's frame time, not on the wall clock, so the test
    // passes a minute of timeout in far less real time.
    auto now = [] { return tasks::Scheduler::Main().Time(tasks::TimeKind::Unscaled); };
    auto operation = assets::UpdatePackageManifestAsync(Package(), "v4", true, 60);
    double start = now();
    // Moves frame time on in steps of 0.25 s, so 25 s takes 100 frames, and stops early once the
    // operation is done. The poll in each round gives real requests time to reach the server.
    auto stepFor = [&](double seconds) {
        for (double until = now() + seconds; now() < until && !operation->IsDone();) {
            web::WebSystem::Instance().Poll(std::chrono::milliseconds(1));
            _world.Step(0.25);
        }
    };
    stepFor(25);
    EXPECT_EQ(_server.RequestCount("/r/DefaultPackage_v4.json"), 0) << "a manifest is cached";
    // Lets the release statement go at about 25 s. The manifest request goes out after that and is
    // held in its turn, with about 35 s of the step's 60 left.
    _server.Release();
    // Runs to at most 70 s. A shared deadline ends the operation at 60 s; a manifest request with
    // 60 s of its own would still be open until about 85 s and the next assertion would fail. The
    // tolerance of 0.5 s is two frames.
    stepFor(45);
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Status(), EOperationStatus::Failed);
    EXPECT_NE(operation->Error().find("timed out after 60 seconds"), std::string::npos) << operation->Error();
    EXPECT_NEAR(now() - start, 60, 0.5);
    EXPECT_EQ(_server.RequestCount("/r/DefaultPackage_v4.json"), 1) << "the manifest was asked for in time";
}

// Release key A leaked, and an attacker who also owns the server got a release with the highest number a
// statement may carry accepted. The publisher's keys statement 2, which lists only B, recovers the launcher:
// a release number belongs to the key that signed it.
TEST_F(LoopbackRelease, AKeysStatementWithoutALeakedKeyRecoversFromItsHugeRelease) {
    constexpr std::int64_t Limit = assets::trust::StatementNumberLimit;
    fs::path keys1 = _publisher.Keys("keys1.json", 1, {"A"}, Now() + 30 * Day);
    fs::path keys2 = _publisher.Keys("keys2.json", 2, {"B"}, Now() + 30 * Day);
    _publisher.Build(_out, {"v1", "A", keys1, {}, 30 * Day, {}});
    StartPackage();
    ServeAll(_out);
    ASSERT_EQ(Update("v1"), "");

    // A separate output folder keeps the huge number out of the publisher's own numbering, so the
    // next build in `_out` is still release 2.
    fs::path attacker = _folder / "attacker";
    _publisher.Build(attacker, {"evil", "A", keys1, Limit, 30 * Day, {}});
    const std::string evil = ReadText(RemoteRoot(attacker) / "DefaultPackage_evil.release.json");
    ServeAll(attacker);
    // The builder's statement stops at the limit, so the number one above it is written in by hand
    // and signed again by A. The refusal has to come from the range check, as the signature and
    // the key are in order.
    ServeFile("DefaultPackage_evil.release.json",
              SignedBy("A", Replaced(SignedText(evil), fmt::format(R"("releaseNumber": {})", Limit),
                                     fmt::format(R"("releaseNumber": {})", Limit + 1))));
    EXPECT_NE(Update("evil").find("is not between 1 and 9007199254740991"), std::string::npos)
        << "past the limit";
    ServeFile("DefaultPackage_evil.release.json", evil);
    // Raises A's floor to the limit, so no later release of A could be accepted. This is the state
    // the rest of the test recovers from.
    ASSERT_EQ(Update("evil"), "") << "A signed it, and A is still listed";
    auto more = _publisher.TryBuild(attacker, {"evil2", "A", keys1, {}, 30 * Day, {}});
    ASSERT_FALSE(more);
    EXPECT_NE(more.Error().find("release number 9007199254740992 is past 9007199254740991"),
              std::string::npos)
        << "the tool's numbering stops at the limit: " << more.Error();

    // Release 2 is far below A's number, yet it is accepted: numbers are compared per key, and B
    // has none so far. Taking keys statement 2 also drops A's entry, which leaves {B: 2} as the
    // whole floor.
    _publisher.Build(_out, {"v2", "B", keys2, {}, 30 * Day, {}});
    ServeAll(_out);
    EXPECT_EQ(Update("v2"), "") << "B's release 2 is taken under keys statement 2";
    std::string keyB = content::PublicKeyOf(_publisher.Key("B"))->KeyId();
    EXPECT_EQ(Package().TrustFile().Read().Value(), (assets::trust::TrustFloor{2, {{keyB, 2}}}));

    ServeAll(attacker);
    // Served after `ServeAll`, which put keys statement 1 back. The two checks try A's release
    // with each keys statement in turn: under 2 its key is unknown, and 1 is itself a rollback.
    ServeFile("keys.json", ReadText(keys2));
    EXPECT_NE(Update("evil").find("DefaultPackage_evil.release.json: unknown key"), std::string::npos)
        << "A's release under keys statement 2";
    ServeFile("keys.json", ReadText(keys1));
    EXPECT_NE(Update("evil").find("keys.json: rollback: version 1 is older than version 2"),
              std::string::npos)
        << "A's release under its own keys statement";
    EXPECT_EQ(Package().GetPackageVersion(), "v2");

    _publisher.Build(_out, {"v3", "B", keys2, {}, 30 * Day, {}});
    ServeAll(_out);
    EXPECT_EQ(Update("v3"), "") << "B's next release";
    EXPECT_NE(Update("v2").find("rollback: release 2 is older than release 3"), std::string::npos)
        << "B's own numbers still only grow";
}

// A fresh install holds downloads to the release the app was built with, and so does a launcher whose state
// file was lost or damaged; neither is silent.
TEST_F(LoopbackRelease, TheBuiltInReleaseIsTheFloorOfAFreshOrDamagedState) {
    fs::path keys1 = _publisher.Keys("keys1.json", 1, {"A"}, Now() + 30 * Day);
    fs::path keys2 = _publisher.Keys("keys2.json", 2, {"B"}, Now() + 30 * Day);
    _publisher.Build(_out, {"v1", "A", keys1, {}, 30 * Day, {}});
    _publisher.Build(_out, {"v2", "B", keys2, {}, 30 * Day, {}});
    _publisher.Build(_out, {"v3", "B", keys2, {}, 30 * Day, {}});
    // The app ships v3, release 3 under keys statement 2.
    fs::path app = _folder / "app";
    fs::create_directories(app);
    // Copied while v3 is the newest build, and before v4 is built into the same output folder. The
    // app keeps release 3 as its built-in floor while the server can offer release 4.
    fs::copy(_out / "builtin", app / "builtin", fs::copy_options::recursive);
    _publisher.Build(_out, {"v4", "B", keys2, {}, 30 * Day, {}});
    StartPackage(app);
    ServeAll(_out);
    // This part of the message is expected after a missing file; it names both numbers of the
    // floor taken from the app.
    const std::string fallback = "the floor of accepted releases falls back to the built-in release 3 "
                                 "(keys statement 2)";

    testing_support::LogRecorder log;
    ServeFile("keys.json", ReadText(keys1));
    EXPECT_NE(Update("v1").find("keys.json: rollback: version 1 is older than version 2"), std::string::npos)
        << "a key the app's own keys statement revoked signs nothing for a fresh install";
    EXPECT_TRUE(log.Contains("The trust state file " + TrustFile().string() + " is missing: " + fallback))
        << testing::PrintToString(log.Texts());
    ServeAll(_out);
    EXPECT_NE(Update("v2").find("rollback: release 2 is older than release 3"), std::string::npos);
    // The floor from the built-in release is worked out in memory and used for the refusal. The
    // state file appears with the first accepted update.
    EXPECT_FALSE(fs::exists(TrustFile())) << "a refusal writes nothing";
    // Accepted as release 4, above the built-in 3, and written to the state file that the cases
    // below destroy.
    EXPECT_EQ(Update("v4"), "");
    ASSERT_TRUE(fs::exists(TrustFile()));

    // An empty `text` stands for a folder in place of the file. `why` is the start of the reason
    // the warning gives in brackets.
    struct Damage {
        std::string name;
        std::string text;
        std::string why;
    };
    const Damage damages[] = {
        {"not JSON", "{\"keysVersion\": 2, \"rel", "it is not a floor"},
        {"a bad key id", R"({"keysVersion": 2, "releases": {"B": 4}})", "the release number of key B"},
        {"a negative number", R"({"keysVersion": -1, "releases": {}})", "its keysVersion"},
        {"a folder", "", "it is not a file"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // The damaged file of the previous case is still there, because a refused update does not
        // write. `remove_all` also copes with the case where a folder has taken its place.
        fs::remove_all(TrustFile());
        if (damage.text.empty())
            fs::create_directories(TrustFile() / "inside");
        else
            WriteText(TrustFile(), damage.text);
        log.Clear();
        EXPECT_NE(Update("v2").find("rollback: release 2 is older than release 3"), std::string::npos);
        EXPECT_TRUE(
            Logged(log, "The trust state file " + TrustFile().string() + " is damaged (" + damage.why))
            << testing::PrintToString(log.Texts());
    }
    // Release 4 had been accepted before, but that record is lost, so the floor is the built-in 3
    // and release 3 is taken. The state path is still the folder of the last case, and the
    // accepted update has to put a file in its place.
    EXPECT_EQ(Update("v3"), "") << "the built-in release itself is taken";
    EXPECT_NE(ReadText(TrustFile()).find(R"("keysVersion": 2)"), std::string::npos) << "written anew";
}

// The first read of a built-in bundle in a process checks it like a cached one: a damaged file is named in a
// warning and fetched from the server like a missing one; only when that fails does the load fail, naming it.
TEST_F(LoopbackRelease, ADamagedBuiltInBundleIsFetchedFromTheServer) {
    fs::path keys1 = _publisher.Keys("keys1.json", 1, {"A"}, Now() + 30 * Day);
    // Three plain bundles, which a package reads without a decryption service.
    fs::path source = _publisher.Variant("three-plain", [](const fs::path& folder) {
        std::string json = ReadText(folder / "content.json");
        // Puts two more bundles in front of the one called "memory". Together with "plain" they
        // give each kind of damage a bundle of its own.
        WriteText(
            folder / "content.json",
            Replaced(
                json, R"({"name": "memory")",
                R"({"name": "sized", "storage": "plain", "assets": [{"location": "sized", "kind": "raw", "file": "secret.txt"}]},
    {"name": "gone", "storage": "plain", "assets": [{"location": "gone", "kind": "raw", "file": "later.txt"}]},
    {"name": "memory")"));
    });
    _publisher.Build(_out, {"v1", "A", keys1, {}, 30 * Day, source});
    fs::path app = _folder / "app";
    fs::create_directories(app);
    fs::copy(_out / "builtin", app / "builtin", fs::copy_options::recursive);
    // Built-in bundle files start with the bundle's name and an underscore, and the rest of the
    // name depends on the build, so the file is searched for. A miss is recorded as a failure and
    // returns an empty path.
    auto builtinFile = [&](const std::string& bundle) {
        for (const auto& entry : fs::directory_iterator(app / "builtin/AssetPackages/DefaultPackage"))
            if (entry.path().filename().string().starts_with(bundle + "_"))
                return entry.path();
        ADD_FAILURE() << "no built-in bundle " << bundle;
        return fs::path();
    };
    fs::path plain = builtinFile("plain");
    std::string bytes = ReadText(plain);
    // Flips one bit in the middle: the size stays right and only the hash can tell. The other two
    // files are shortened instead, one to a single byte and one by a single byte, so that the size
    // gives them away.
    bytes[bytes.size() / 2] ^= 1;
    WriteText(plain, bytes);
    fs::path sized = builtinFile("sized");
    fs::resize_file(sized, 1);
    fs::path gone = builtinFile("gone");
    fs::resize_file(gone, fs::file_size(gone) - 1);
    StartPackage(app);
    ServeAll(_out);
    // Set after `ServeAll`, which would otherwise serve the file normally. Of the three damaged
    // bundles this is the one that has no replacement.
    _server.Serve("/r/" + gone.filename().string(), testing_support::TestServer::Route{404, ""});
    // The update succeeds although three built-in bundles are damaged: their bytes are checked
    // when they are first read, not here.
    ASSERT_EQ(Update("v1"), "");

    testing_support::LogRecorder log;
    auto notes = Package().LoadRawFileAsync("notes");
    auto secret = Package().LoadRawFileAsync("sized");
    auto later = Package().LoadRawFileAsync("gone");
    // The fetches run on the downloader's threads: frames go on until they are over.
    auto done = [&] { return notes->IsDone() && secret->IsDone() && later->IsDone(); };
    // Limited by real time, because the downloads run on threads that frame counts say nothing
    // about. The short sleep in each round leaves them time to work instead of spinning through
    // frames.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        _world.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done());

    EXPECT_EQ(notes->GetRawFileText(), "plain notes") << notes->Error();
    EXPECT_TRUE(Logged(log, "The built-in bundle " + plain.string() + " is damaged (its SHA-256 is "))
        << testing::PrintToString(log.Texts());
    EXPECT_TRUE(fs::exists(PackageCache() / "bundles" / plain.filename())) << "fetched into the cache";
    // The text of secret.txt, which the variant packs into the "sized" bundle. The correct text
    // shows that the load used the fetched file and not the shortened one.
    EXPECT_EQ(secret->GetRawFileText(), "kept in memory") << secret->Error();
    EXPECT_TRUE(Logged(log, "The built-in bundle " + sized.string() +
                                " is damaged (it has 1 bytes, the manifest says "))
        << testing::PrintToString(log.Texts());
    // The error carries both halves of the story: which built-in file was damaged, and the
    // server's 404 that kept it from being replaced.
    EXPECT_EQ(later->Status(), EOperationStatus::Failed);
    EXPECT_NE(later->Error().find("bundle gone: the built-in file " + gone.string() +
                                  " is damaged and cannot be had from the server"),
              std::string::npos)
        << later->Error();
    EXPECT_NE(later->Error().find("404"), std::string::npos) << later->Error();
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
    // `damage` edits the finished build, after it is signed. An empty `error` means the update has
    // to succeed, as it must for the expired release too.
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
             // One space at the end keeps the manifest readable as JSON but changes its size and
             // hash, so it no longer matches the release statement.
             WriteText(builtin / "DefaultPackage_v1.json",
                       ReadText(builtin / "DefaultPackage_v1.json") + " ");
         },
         "manifest mismatch"},
        {"no release statement", 30 * Day, [&] { fs::remove(builtin / "DefaultPackage_v1.release.json"); },
         "DefaultPackage_v1.release.json: missing"},
        {"keys not signed by the root", 30 * Day,
         [&] {
             // Lists A, which signed the release, and has not expired. The signature by A in place
             // of the root is the single thing wrong with it.
             WriteText(builtin / "keys.json",
                       ReadText(publisher.Keys("self.json", 1, {"A"}, Now() + Day, publisher.Key("A"))));
         },
         "keys.json: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's damage together with its build, so each case starts from a
        // new, complete output.
        fs::remove_all(folder / "out");
        publisher.Build(folder / "out", {"v1", "A", {}, {}, c.validSeconds, {}});
        c.damage();
        testing_support::World world;
        world.Engine().App().builtinFilesPath = folder / "out/builtin";
        assets::AssetSystem::SetCacheRoot(cache.Path());
        assets::AssetSystem::SetStateRoot(cache.Path() / "state");
        assets::AssetSystem::Initialize();
        auto& package = assets::AssetSystem::CreatePackage("DefaultPackage");
        auto init = package.InitializeAsync(assets::OfflinePlayModeParameters{});
        // Frames are enough here, with no network polling, because offline mode reads from disk. A
        // case that gets stuck ends after 100 frames and fails on its status.
        for (int frame = 0; frame < 100 && !init->IsDone(); ++frame)
            world.Step();
        // Initialization has to succeed even for the damaged cases. The statements are judged by
        // the manifest update that follows, which is where the refusal is expected.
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
            // A refused built-in release leaves nothing active, so nobody can read module hashes
            // from it.
            EXPECT_EQ(package.ActiveRelease(), nullptr);
        }
    }
}

// Offline mode has no server to fetch a damaged built-in bundle from: the load fails and names the file.
TEST(OfflineReleaseTest, ADamagedBuiltInBundleFailsItsLoadWithItsName) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    TempFolder folder;
    Publisher publisher(folder.Path(), true);
    publisher.Build(folder / "out", {"v1", "A", {}, {}, 30 * Day, {}});
    fs::path plain;
    // Only the start of the bundle's file name is known. The assertion after the loop stops the
    // test if no file was found, before anything is written to an empty path.
    for (const auto& entry : fs::directory_iterator(folder / "out/builtin/AssetPackages/DefaultPackage"))
        if (entry.path().filename().string().starts_with("plain_"))
            plain = entry.path();
    ASSERT_FALSE(plain.empty());
    std::string bytes = ReadText(plain);
    // Keeps the size and changes the content, so the expected error has to speak of the SHA-256.
    bytes[bytes.size() / 2] ^= 1;
    WriteText(plain, bytes);
    testing_support::World world;
    world.Engine().App().builtinFilesPath = folder / "out/builtin";
    assets::AssetSystem::SetCacheRoot(folder / "cache");
    assets::AssetSystem::SetStateRoot(folder / "state");
    assets::AssetSystem::Initialize();
    auto& package = assets::AssetSystem::CreatePackage("DefaultPackage");
    auto init = package.InitializeAsync(assets::OfflinePlayModeParameters{});
    for (int frame = 0; frame < 100 && !init->IsDone(); ++frame)
        world.Step();
    ASSERT_EQ(init->Status(), EOperationStatus::Succeed) << init->Error();
    testing_support::LogRecorder log;
    // Loaded straight after initialization, with no manifest update in between. The status has to
    // be a failure rather than an endless wait, because there is nowhere to fetch a replacement
    // from.
    auto notes = package.LoadRawFileAsync("notes");
    for (int frame = 0; frame < 100 && !notes->IsDone(); ++frame)
        world.Step();
    EXPECT_EQ(notes->Status(), EOperationStatus::Failed);
    EXPECT_NE(
        notes->Error().find("bundle plain: the built-in file " + plain.string() + " is damaged (its SHA-256"),
        std::string::npos)
        << notes->Error();
    EXPECT_TRUE(Logged(log, "there is no server to fetch it from")) << testing::PrintToString(log.Texts());
    // Takes the packages down while the world, the log recorder and the folders still exist, since
    // those go at the end of this scope.
    assets::AssetSystem::Destroy();
}

// Hashes are compared as text once read, by the module loader too: upper-case hex is lower-cased when read,
// like the manifest's. A member given twice is refused in either statement.
TEST(StatementTextTest, HashesAreNormalisedOnceAndMembersAppearOnce) {
    // Sixty-four hex digits, the length of a SHA-256 in text form. The parsed value must be
    // sixty-four times 'a', both for the manifest and inside the module map, or later text
    // comparisons would see two different hashes.
    const std::string upper(64, 'A');
    const std::string release =
        R"({"type": "release", "package": "P", "resourceVersion": "1", "packageVersion": "v1", "releaseNumber": 1, )"
        R"("expires": 1, "manifest": {"size": 1, "sha256": ")" +
        upper + R"("}, "modules": {"Game.so": ")" + upper + R"("}})";
    auto parsed = assets::trust::ReleaseStatement::Parse(release);
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_EQ(parsed->ManifestSha256, std::string(64, 'a'));
    EXPECT_EQ(parsed->Modules.at("Game.so"), std::string(64, 'a'));

    // The repeated member sits inside the nested module map, so the rule holds below the top level
    // too. Its first value "x" is no hash, yet the expected error names the repetition.
    auto twice = assets::trust::ReleaseStatement::Parse(
        Replaced(release, R"("modules": {"Game.so": )", R"("modules": {"Game.so": "x", "Game.so": )"));
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.Error(), "it has the member \"Game.so\" twice");
    // Versions 2 and 9 in one text: a reader that quietly kept the first or the last would pick
    // one of them. The statement is refused instead, and the error names the member.
    auto keys = assets::trust::KeysStatement::Parse(
        R"({"type": "keys", "version": 2, "version": 9, "expires": 1, "keys": []})");
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.Error(), "it has the member \"version\" twice");
}

} // namespace

} // namespace zorvik
