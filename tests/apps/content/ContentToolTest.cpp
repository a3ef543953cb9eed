/*
 * Runs the content tool as a child process on small source folders and checks its exit status,
 * what it prints and the files it leaves. Each test works in a temp folder of its own: a source
 * goes in, a build turns it into an OUT folder with server and builtin trees, and verify or a
 * direct look at the files judges the result. A build has to come before the helpers that look
 * inside OUT. Status 0 stands for success, 1 for work that was refused or found faulty, and 2 for
 * a command line that is turned down.
 */
#include "ContentBuilder.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/download/Sha256.h"

#include <algorithm>
#include <csignal>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// posix_spawn takes the child's environment as a parameter, and POSIX leaves it to the program to
// declare this variable.
extern char** environ;

namespace zorvik {

namespace {

namespace fs = std::filesystem;
using testing_support::RunContentTool;
using testing_support::TempFolder;

// The folder of one resource version, 1.0.3 on platform PC. Package versions built with the same
// options land in it side by side, so the files of v1 and v5 are found under the same root; a
// build with another platform or resource version needs its own path.
std::string RootOf(const fs::path& out) {
    return (out / "server/CDN/PC/DefaultPackage/Default/1.0.3").string();
}

// File names carry a hash the tests don't know beforehand, so the file is found by its name up to
// the underscore: "plain" finds "plain_" and what follows, but not a bundle called "plainer". The
// first match wins and an empty path means none, so it suits folders with one file per bundle.
fs::path BundleFile(const fs::path& folder, const std::string& bundle) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(bundle + "_"))
            return entry.path();
    return {};
}

class ContentToolTest : public ::testing::Test {
public:
    // Writes the standard test source into _source and builds it into _out, with `extra` added to
    // the command line. Tests that need an edited source write it themselves and run the tool
    // directly.
    void Build(std::vector<std::string> extra = {}) {
        testing_support::BuildTestContent(_source, _out, true, extra);
    }

    // _source and _out are made from _folder, so _folder has to stay declared first.
    TempFolder _folder;
    fs::path _source = _folder / "source";
    fs::path _out = _folder / "out";
};

TEST_F(ContentToolTest, BuildMakesTheServerAndBuiltinLayouts) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    Build();
    fs::path channel = _out / "server/CDN/PC/DefaultPackage/Default";
    EXPECT_EQ(testing_support::ReadText(channel / "VERSION.txt"), "1.0.3");
    EXPECT_EQ(testing_support::ReadText(channel / "FORCE_UPDATE_VERSION.txt"), "0.0.0");
    EXPECT_EQ(testing_support::ReadText(_out / "builtin/VERSION.txt"), "1.0.3");
    fs::path root = RootOf(_out);
    EXPECT_EQ(testing_support::ReadText(root / "DefaultPackage.version"), "v1");
    std::string json = testing_support::ReadText(root / "DefaultPackage_v1.json");
    // The hash is taken over the file exactly as it lies on disk, so even a change of spacing
    // makes the two disagree.
    EXPECT_EQ(testing_support::ReadText(root / "DefaultPackage_v1.sha256"),
              assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}));
    auto manifest = assets::PackageManifest::Parse(json);
    ASSERT_TRUE(manifest.Ok()) << manifest.Error();
    ASSERT_EQ(manifest->Bundles.size(), 5u);
    for (const auto& bundle : manifest->Bundles) {
        EXPECT_EQ(bundle.FileName, fmt::format("{}_{}.bundle", bundle.Name, bundle.Sha256))
            << "names carry the hash";
        EXPECT_EQ(fs::file_size(root / bundle.FileName), bundle.Size);
        // Of the five bundles, four lie in both trees and "later" is on the server alone, so for
        // that one both sides of the comparison have to be false.
        EXPECT_EQ(fs::exists(_out / "builtin/AssetPackages/DefaultPackage" / bundle.FileName),
                  bundle.Name != "later");
    }
    // The signature is an asset of its own, under the module's location with .sig added.
    ASSERT_NE(manifest->FindAsset("Game.so.sig"), nullptr);
    EXPECT_EQ(manifest->FindAsset("HomeScene")->Kind, assets::AssetKind::Scene);

    auto head = [&](const std::string& bundle, std::size_t skip) {
        std::string bytes = testing_support::ReadText(BundleFile(root, bundle)).substr(skip, 8);
        return bytes;
    };
    EXPECT_EQ(head("plain", 0), "ZVBUNDLE");
    EXPECT_EQ(head("offset", 32), "ZVBUNDLE") << "data starts at byte 32";
    std::string stream = head("stream", 0);
    for (auto& byte : stream)
        byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ zorvik::BundleKey);
    EXPECT_EQ(stream, "ZVBUNDLE") << "every byte XORed with the key";
}

// Each build into the same OUT gets patches from the three latest earlier versions to every bundle that
// changed, when worth it: a bundle of new noise gets none.
TEST_F(ContentToolTest, BuildWritesPatchesFromTheLatestEarlierVersions) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::WriteTestSource(_source);
    std::string content = testing_support::ReadText(_source / "content.json");
    // Replaces the 12 characters of "bundles": [ with the same text followed by two more bundles.
    // The comma at the end of the new text joins them to the bundles that were there.
    content.replace(content.find("\"bundles\": ["), 12, R"("bundles": [
    {"name": "table", "storage": "stream", "assets": [{"location": "Table", "kind": "raw", "file": "table.txt"}]},
    {"name": "noise", "compression": "none", "assets": [{"location": "Noise", "kind": "raw", "file": "noise.bin"}]},)");
    testing_support::WriteText(_source / "content.json", content);
    std::vector<std::string> rows;
    // Rows differ from one another but share their pattern: row 1 is "item 1: price 919, weight
    // 31", since 7919 % 1000 is 919.
    for (int row = 0; row < 20000; ++row)
        rows.push_back(fmt::format("item {}: price {}, weight {}\n", row, row * 7919 % 1000, row * 31 % 50));
    std::map<std::string, std::string> tableSha;
    std::uint64_t seed = 1;
    for (int version = 1; version <= 5; ++version) {
        // Changes add up from version to version: v1 alters row 3000 and v5 row 15000, still
        // inside the 20000 rows. So v5 differs from v4 in one row and from v2 in three.
        rows[static_cast<std::size_t>(version) * 3000] = fmt::format("changed in v{}\n", version);
        std::string table;
        for (const auto& row : rows)
            table += row;
        std::string noise(64 * 1024, '\0');
        // The seed runs on through all versions, so each gets different noise, while the whole run
        // is the same every time. The top byte is taken because the low bits of such a generator
        // repeat after few steps.
        for (auto& byte : noise)
            byte = static_cast<char>((seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 56);
        testing_support::WriteText(_source / "table.txt", table);
        testing_support::WriteText(_source / "noise.bin", noise);
        std::string name = fmt::format("v{}", version);
        auto run = RunContentTool({"build", _source.string(), _out.string(), "--package-version", name});
        ASSERT_EQ(run.status, 0) << run.output;
        auto manifest = assets::PackageManifest::Load(fs::path(RootOf(_out)) /
                                                      fmt::format("DefaultPackage_{}.json", name));
        ASSERT_TRUE(manifest.Ok()) << manifest.Error();
        tableSha[name] = std::string(manifest->FindBundle("table")->Sha256);
        // At most three earlier versions serve as a start, so the count goes 0, 1, 2, 3, 3 for v1
        // to v5. The table alone accounts for it: a single plain patch for the noise would make it
        // too high.
        auto plain = std::ranges::count_if(manifest->Patches, [](const auto& patch) { return patch.Plain; });
        EXPECT_EQ(plain, std::min(version - 1, 3)) << run.output;
    }
    fs::path root = RootOf(_out);
    auto manifest = assets::PackageManifest::Load(root / "DefaultPackage_v5.json");
    ASSERT_TRUE(manifest.Ok()) << manifest.Error();
    const assets::BundleInfo& table = *manifest->FindBundle("table");
    std::vector<std::string> from;
    for (const assets::PatchInfo& patch : manifest->PatchesOf(table)) {
        EXPECT_EQ(patch.FileName,
                  fmt::format("{}_{}.{}", patch.From, table.Sha256, patch.Plain ? "plain.patch" : "patch"));
        EXPECT_EQ(fs::file_size(root / patch.FileName), patch.Size);
        EXPECT_EQ(assets::download::Sha256HexOfFile(root / patch.FileName).Value(), patch.Sha256);
        if (!patch.Plain)
            continue;
        from.push_back(std::string(patch.From));
        EXPECT_LT(patch.Size * 20, table.Size) << "a changed row costs its bytes, not the bundle";
    }
    // Newest start first. v1 has dropped out because v4, v3 and v2 fill the three places.
    EXPECT_EQ(from, (std::vector<std::string>{tableSha["v4"], tableSha["v3"], tableSha["v2"]}));
    EXPECT_TRUE(manifest->PatchesOf(*manifest->FindBundle("noise")).empty());
    EXPECT_TRUE(manifest->PatchesOf(*manifest->FindBundle("plain")).empty()) << "unchanged";

    auto verified = RunContentTool({"verify", _out.string()});
    EXPECT_EQ(verified.status, 0) << verified.output;
    // The bundles are left alone and one patch is overwritten by the 7 characters of "damaged", so
    // the failure shows that verify also goes through the patches.
    fs::path patch = root / std::string(manifest->PatchesOf(table)[0].FileName);
    testing_support::WriteText(patch, "damaged");
    verified = RunContentTool({"verify", _out.string()});
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(verified.output.find(patch.string() + ": 7 bytes, the manifest says"), std::string::npos)
        << verified.output;

    // The table changes again, so that v6 would have something to patch and the empty list comes
    // from the 0.
    testing_support::WriteText(_source / "table.txt", "changed for v6");
    auto none = RunContentTool(
        {"build", _source.string(), _out.string(), "--package-version", "v6", "--patch-versions", "0"});
    ASSERT_EQ(none.status, 0) << none.output;
    EXPECT_TRUE(assets::PackageManifest::Load(root / "DefaultPackage_v6.json")->Patches.empty());
    auto bad = RunContentTool({"build", _source.string(), _out.string(), "--patch-versions", "many"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("--patch-versions: many is not a whole number from 0 to 1000"),
              std::string::npos)
        << bad.output;
}

TEST_F(ContentToolTest, OptionsChooseThePlatformAndTheVersions) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    Build({"--platform", "Android", "--resource-version", "2.0.1"});
    EXPECT_EQ(testing_support::ReadText(_out / "server/CDN/Android/DefaultPackage/Default/VERSION.txt"),
              "2.0.1");
    EXPECT_TRUE(fs::exists(_out / "server/CDN/Android/DefaultPackage/Default/2.0.1/DefaultPackage_v1.json"));
    auto bad = RunContentTool({"build", _source.string(), _out.string(), "--platform", "Amiga"});
    EXPECT_EQ(bad.status, 2) << "a bad command line";
    EXPECT_NE(bad.output.find("--platform: Amiga is none of Android, IPhone, WebGL or PC"), std::string::npos)
        << bad.output;
    // Without --package-version the tool makes a version itself, which has 16 characters here. It
    // builds into a folder of its own, away from the Android build above.
    auto derived = RunContentTool({"build", _source.string(), (_folder / "derived").string()});
    ASSERT_EQ(derived.status, 0) << derived.output;
    EXPECT_EQ(testing_support::ReadText(_folder /
                                        "derived/builtin/AssetPackages/DefaultPackage/DefaultPackage.version")
                  .size(),
              16u);
}

TEST_F(ContentToolTest, KeygenMakesAPrivateKeyThatSignsAndVerifies) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    auto made = RunContentTool({"keygen", (_folder / "keys").string()});
    ASSERT_EQ(made.status, 0) << made.output;
    struct stat info {};
    ASSERT_EQ(::stat((_folder / "keys/signing.key").c_str(), &info), 0);
    // The mask drops the file type that st_mode also holds and keeps the permission bits: read and
    // write for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(RunContentTool({"keygen", (_folder / "keys").string()}).status, 1) << "never overwrites a key";

    // From here on Game.so is signed with the new key. Verify accepts it when told the matching
    // public key, and refuses the same OUT when it falls back on the key it was built with.
    Build({"--secret-key", (_folder / "keys/signing.key").string()});
    auto own =
        RunContentTool({"verify", _out.string(), "--public-key", (_folder / "keys/signing.pub").string()});
    EXPECT_EQ(own.status, 0) << own.output;
    auto compiled = RunContentTool({"verify", _out.string()});
    EXPECT_EQ(compiled.status, 1) << "signed with another key than the development one";
    EXPECT_NE(compiled.output.find("the signature of module Game.so does not match"), std::string::npos)
        << compiled.output;
}

TEST_F(ContentToolTest, VerifyNamesTheFirstFault) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    Build();
    auto good = RunContentTool({"verify", _out.string()});
    ASSERT_EQ(good.status, 0) << good.output;
    fs::path root = RootOf(_out);
    // `damage` runs after each new build, so the lambdas look up bundle file names at that moment
    // and not when the table is set up.
    struct Case {
        std::string name;
        std::function<void()> damage;
        std::string error;
    };
    const Case cases[] = {
        {"flipped byte",
         [&] {
             fs::path file = BundleFile(root, "offset");
             std::string bytes = testing_support::ReadText(file);
             // Byte 40 is 32 bytes of storage head plus the 8 letters of ZVBUNDLE, so the flip
             // hits bundle data behind both. The size stays the same, so a check of sizes alone
             // would miss it.
             bytes[40] ^= 1;
             testing_support::WriteText(file, bytes);
         },
         "offset_"},
        {"truncated bundle", [&] { fs::resize_file(BundleFile(root, "stream"), 5); },
         "5 bytes, the manifest says"},
        {"missing bundle", [&] { fs::remove(BundleFile(root, "later")); }, "later_"},
        {"edited manifest",
         [&] {
             // A space at the end leaves the JSON just as readable, so the failure has to come
             // from the hash file.
             testing_support::WriteText(root / "DefaultPackage_v1.json",
                                        testing_support::ReadText(root / "DefaultPackage_v1.json") + " ");
         },
         "SHA-256 differs from its hash file"},
        {"forged release statement",
         [&] {
             std::string text = testing_support::ReadText(root / "DefaultPackage_v1.release.json");
             std::size_t at = text.find(R"(\"releaseNumber\": 1)");
             // The release text sits as a string inside the JSON, so its quotes are written with
             // backslashes; the 20 characters replaced are the escaped name, the colon, the space
             // and the digit. Changing 1 to 9 keeps the length and the form and leaves the old
             // signature over new text.
             text.replace(at, 20, R"(\"releaseNumber\": 9)");
             testing_support::WriteText(root / "DefaultPackage_v1.release.json", text);
         },
         "DefaultPackage_v1.release.json: bad signature"},
        {"missing keys statement", [&] { fs::remove(root / "keys.json"); }, "keys.json"},
        {"built-in files of another resource version",
         [&] { testing_support::WriteText(_out / "builtin/VERSION.txt", "9.9.9"); },
         "another resource version: it is the release of resource version 1.0.3, not of 9.9.9"},
        {"damaged built-in bundle",
         [&] { fs::resize_file(BundleFile(_out / "builtin/AssetPackages/DefaultPackage", "plain"), 1); },
         "builtin/AssetPackages/DefaultPackage/plain_"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // OUT is removed first, since the damage of one case would otherwise still be there for
        // the next, and the build would meet a v1 that is already published.
        fs::remove_all(_out);
        Build();
        test.damage();
        auto run = RunContentTool({"verify", _out.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(test.error), std::string::npos) << run.output;
    }
}

TEST_F(ContentToolTest, KeygenMakesEachKindOfPairAndRefusesAFolderThatHoldsAnyKey) {
    for (auto [flag, stem] : {std::pair{"--root", "root"}, std::pair{"--release", "release"}}) {
        fs::path folder = _folder / stem;
        auto made = RunContentTool({"keygen", flag, folder.string()});
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_TRUE(fs::exists(folder / (std::string(stem) + ".key")));
        EXPECT_TRUE(fs::exists(folder / (std::string(stem) + ".pub")));
    }
    // The folder holds a root pair and no file name would clash, yet the release pair is refused.
    // Further down a lone .pub file under an unrelated name is enough as well, so keygen asks for
    // a folder free of keys and not just of its own file names.
    auto beside = RunContentTool({"keygen", "--release", (_folder / "root").string()});
    EXPECT_EQ(beside.status, 1);
    EXPECT_NE(beside.output.find("already holds the key file"), std::string::npos) << beside.output;
    EXPECT_FALSE(fs::exists(_folder / "root/release.key")) << "nothing lands beside the old key";
    testing_support::WriteText(_folder / "other/old.pub", "a public key of something else");
    EXPECT_EQ(RunContentTool({"keygen", (_folder / "other").string()}).status, 1);
    EXPECT_FALSE(fs::exists(_folder / "other/signing.key"));
    EXPECT_EQ(RunContentTool({"keygen", "--root", "--release", (_folder / "both").string()}).status, 2);
}

TEST_F(ContentToolTest, ReleaseNumbersGrowAndAPublishedVersionNeverChanges) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    Build();
    fs::path root = RootOf(_out);
    std::string first = testing_support::ReadText(root / "DefaultPackage_v1.release.json");
    // The comma belongs to the search: without it 10 or 12 would match as well.
    EXPECT_NE(first.find(R"(\"releaseNumber\": 1,)"), std::string::npos) << first;
    EXPECT_EQ(testing_support::ReadText(
                  _out / "builtin/AssetPackages/DefaultPackage/DefaultPackage_v1.release.json"),
              first);
    EXPECT_TRUE(fs::exists(_out / "builtin/AssetPackages/DefaultPackage/keys.json"));

    // Same version and same content: the build succeeds and leaves the release statement alone, so
    // a repeated publish doesn't use up a release number.
    auto again = RunContentTool({"build", _source.string(), _out.string(), "--package-version", "v1"});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("nothing to do"), std::string::npos) << again.output;
    EXPECT_EQ(testing_support::ReadText(root / "DefaultPackage_v1.release.json"), first) << "left as it was";

    // From here on the source differs from the published v1: that name is now refused, and v2 and
    // v3 below are built from the edited notes.
    testing_support::WriteText(_source / "notes.txt", "other notes");
    auto republished = RunContentTool({"build", _source.string(), _out.string(), "--package-version", "v1"});
    EXPECT_EQ(republished.status, 1);
    EXPECT_NE(republished.output.find("already holds package version v1 with other content"),
              std::string::npos)
        << republished.output;
    // Taken before the next refusal. That build would put a v1 with other content into the one
    // builtin tree that both resource versions share, so this manifest has to come out unchanged.
    std::string builtinManifest =
        testing_support::ReadText(_out / "builtin/AssetPackages/DefaultPackage/DefaultPackage_v1.json");
    auto elsewhere = RunContentTool(
        {"build", _source.string(), _out.string(), "--package-version", "v1", "--resource-version", "2.0.0"});
    EXPECT_EQ(elsewhere.status, 1) << "nor in another resource version";
    EXPECT_NE(elsewhere.output.find("already holds package version v1 with other content (in resource "
                                    "version 1.0.3)"),
              std::string::npos)
        << elsewhere.output;
    EXPECT_EQ(testing_support::ReadText(_out / "builtin/AssetPackages/DefaultPackage/DefaultPackage_v1.json"),
              builtinManifest)
        << "the built-in manifest stays";
    EXPECT_FALSE(fs::exists(_out / "server/CDN/PC/DefaultPackage/Default/2.0.0"));

    std::string keys = testing_support::ReadText(root / "keys.json");
    auto second = RunContentTool({"build", _source.string(), _out.string(), "--package-version", "v2"});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("as release 2"), std::string::npos) << second.output;
    EXPECT_EQ(testing_support::ReadText(root / "keys.json"), keys)
        << "the published keys statement still serves";
    // The highest release so far is 2, so a chosen number starts at 3. Gaps are allowed, as 7
    // shows, and the refused v3 left nothing behind that would stop the next one.
    auto lower = RunContentTool(
        {"build", _source.string(), _out.string(), "--package-version", "v3", "--release-number", "2"});
    EXPECT_EQ(lower.status, 1);
    EXPECT_NE(lower.output.find("release number 2 must be above 2"), std::string::npos) << lower.output;
    auto chosen = RunContentTool({"build", _source.string(), _out.string(), "--package-version", "v3",
                                  "--release-number", "7", "--expires", "12h"});
    ASSERT_EQ(chosen.status, 0) << chosen.output;
    EXPECT_NE(chosen.output.find("as release 7"), std::string::npos) << chosen.output;
    EXPECT_EQ(RunContentTool({"verify", _out.string()}).status, 0);
}

TEST_F(ContentToolTest, ExpiriesAndNumbersPastTheirLimitsAreRefused) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;
    };
    fs::path keys = _folder / "keys.json";
    // The limit is 400 days: 401d is over it, and so is 9601h, as 400 times 24 is 9600. Numbers
    // end at 9007199254740991, which is 2^53 - 1, the point up to which a double holds every whole
    // number exactly; the cases use the next one. A malformed or out-of-range duration gives
    // status 2, a number past its limit status 1.
    const Case cases[] = {
        {{"build", _source.string(), _out.string(), "--expires", "soon"}, 2, "a duration is a number"},
        {{"build", _source.string(), _out.string(), "--expires", "0s"}, 2, "give a duration above 0"},
        {{"build", _source.string(), _out.string(), "--expires", "401d"}, 2, "at most 400d"},
        {{"build", _source.string(), _out.string(), "--expires", "9601h"}, 2, "at most 400d"},
        {{"sign-keys", keys.string(), "--release-public-key", (_folder / "release.pub").string(), "--number",
          "1", "--expires", "0d"},
         2,
         "give a duration above 0"},
        {{"sign-keys", keys.string(), "--release-public-key", (_folder / "release.pub").string(), "--number",
          "9007199254740992"},
         1,
         "--number 9007199254740992 is past 9007199254740991"},
        {{"build", _source.string(), _out.string(), "--release-number", "9007199254740992"},
         1,
         "release number 9007199254740992 is past 9007199254740991"},
        {{"build", _source.string(), _out.string(), "--expires", "400d"}, 0, "as release 1"},
    };
    // The last case builds for real and needs a source. It comes out as release 1, so the refused
    // builds before it used up no number.
    testing_support::WriteTestSource(_source);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.args[0] + " " + test.args.back());
        auto run = RunContentTool(test.args);
        EXPECT_EQ(run.status, test.status) << run.output;
        EXPECT_NE(run.output.find(test.output), std::string::npos) << run.output;
    }
}

// The launcher loads a module's bytes once and each listed module once, so a build that lists one twice, or
// the same bytes under two locations, fails every start: verify says so before it is published.
TEST_F(ContentToolTest, VerifyFlagsAModuleListedTwiceOrTheSameBytesUnderTwoLocations) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    // Searched for in content.json further down, so this text has to match the way the test source
    // writes the module, to the character.
    const std::string game = R"({"location": "Game.so", "kind": "raw", "file": "Game.so", "signed": true})";
    struct Case {
        std::string name;
        std::string assets;
        std::string list;
        std::string error;
    };
    const Case cases[] = {
        {"listed twice", game, R"(["Game.so", "Game.so"])", "module Game.so is listed twice"},
        {"the same bytes twice",
         game + R"(, {"location": "Copy.so", "kind": "raw", "file": "Game.so", "signed": true})",
         R"(["Game.so", "Copy.so"])", "modules Game.so and Copy.so are the same bytes under two locations"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(_out);
        testing_support::WriteTestSource(_source);
        std::string json = testing_support::ReadText(_source / "content.json");
        // The first case puts the same asset back and lets list.json alone name it twice; the
        // second adds Copy.so, an asset of another name for the same file.
        json.replace(json.find(game), game.size(), test.assets);
        testing_support::WriteText(_source / "content.json", json);
        testing_support::WriteText(_source / "list.json", test.list);
        auto built = RunContentTool({"build", _source.string(), _out.string()});
        ASSERT_EQ(built.status, 0) << built.output;
        auto run = RunContentTool({"verify", _out.string()});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(test.error), std::string::npos) << run.output;
    }
}

TEST_F(ContentToolTest, SignKeysNamesTheReleaseKeysABuildMaySignWith) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    ASSERT_EQ(RunContentTool({"keygen", "--release", (_folder / "B").string()}).status, 0);
    ASSERT_EQ(RunContentTool({"keygen", "--release", (_folder / "C").string()}).status, 0);
    fs::path keys = _folder / "keys2.json";
    // The statement names B and leaves C out. It is signed with the development root key, as no
    // --root-key is given.
    auto signedKeys =
        RunContentTool({"sign-keys", keys.string(), "--release-public-key",
                        (_folder / "B/release.pub").string(), "--number", "2", "--expires", "90d"});
    ASSERT_EQ(signedKeys.status, 0) << signedKeys.output;

    Build({"--release-key", (_folder / "B/release.key").string(), "--keys", keys.string()});
    EXPECT_EQ(testing_support::ReadText(fs::path(RootOf(_out)) / "keys.json"),
              testing_support::ReadText(keys))
        << "the keys statement it was given";
    auto verified = RunContentTool({"verify", _out.string()});
    EXPECT_EQ(verified.status, 0) << verified.output;

    auto unnamed = RunContentTool({"build", _source.string(), (_folder / "other").string(), "--release-key",
                                   (_folder / "C/release.key").string(), "--keys", keys.string()});
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_NE(unnamed.output.find("does not name the release key"), std::string::npos) << unnamed.output;
    EXPECT_EQ(RunContentTool({"sign-keys", (_folder / "k.json").string(), "--release-public-key",
                              (_folder / "B/release.pub").string()})
                  .status,
              2)
        << "the number is required";
}

// A tool copied out of its build tree, as `cmake --install` puts it, knows no keys of its own: it names the
// option to pass, and with a studio's own root, release and module keys it serves that studio.
TEST_F(ContentToolTest, AToolOutsideItsBuildTreeSignsOnlyWithTheKeysItIsGiven) {
    fs::path tool = _folder / "prefix/bin/zorvik-content";
    fs::create_directories(tool.parent_path());
    fs::copy_file(ZORVIK_CONTENT_TOOL, tool);
    testing_support::WriteTestSource(_source);
    // Runs the copied tool and expects a refusal with `says` in it. The last check keeps paths
    // that climb out of the copy's own folder from showing up in the message.
    auto refused = [&](std::vector<std::string> args, std::string_view says) {
        auto run = RunContentTool(args, tool);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("prefix/.."), std::string::npos) << run.output;
    };
    std::vector<std::string> build = {"build", _source.string(), _out.string()};
    // The list of arguments grows by one option after another, and each refusal names the next
    // thing missing: module key, release key, keys statement, then a root that matches.
    refused(build,
            "no module signing key: give --secret-key FILE (make a pair with 'zorvik-content keygen DIR'");
    build.insert(build.end(), {"--secret-key", (_folder / "studio/modules/signing.key").string()});
    for (auto [flag, folder] :
         {std::pair{"--root", "root"}, std::pair{"--release", "release"}, std::pair{"", "modules"}}) {
        std::vector<std::string> keygen = {"keygen", (_folder / "studio" / folder).string()};
        // The flag goes in right after "keygen". The module pair has no flag, and an empty string
        // would reach the tool as an argument of its own.
        if (*flag)
            keygen.insert(keygen.begin() + 1, flag);
        ASSERT_EQ(RunContentTool(keygen, tool).status, 0);
    }
    refused(build, "no release key: give --release-key FILE");
    build.insert(build.end(), {"--release-key", (_folder / "studio/release/release.key").string()});
    refused(build,
            "no keys statement: give --keys FILE, made with the root key by 'zorvik-content sign-keys");

    std::string root = (_folder / "studio/root/root.key").string();
    std::string rootPublic = (_folder / "studio/root/root.pub").string();
    std::vector<std::string> signKeys = {
        "sign-keys", "keys.json", "--release-public-key", (_folder / "studio/release/release.pub").string(),
        "--number",  "1"};
    refused(signKeys, "no root key: give --root-key FILE (make the root once");
    signKeys.insert(signKeys.end(), {"--root-key", root});
    // The private root key alone isn't enough: it is checked against a public one, and until
    // --root-public-key names its other half the two don't agree.
    refused(signKeys, "not of the root key");
    signKeys.insert(signKeys.end(), {"--root-public-key", rootPublic});
    // The third argument is the folder to run in, since the name keys.json has no folder and is
    // taken relative to it.
    auto signedKeys = RunContentTool(signKeys, tool, _folder.Path());
    ASSERT_EQ(signedKeys.status, 0) << signedKeys.output;
    EXPECT_TRUE(fs::exists(_folder / "keys.json"))
        << "a file named without a folder lands in the current one";

    build.insert(build.end(), {"--keys", (_folder / "keys.json").string()});
    refused(build, "is not a keys statement signed by the root key");
    build.insert(build.end(), {"--root-public-key", rootPublic});
    auto built = RunContentTool(build, tool);
    ASSERT_EQ(built.status, 0) << built.output;
    // For verify, --root-key takes the public file, while sign-keys takes the private one under
    // the same name.
    auto verified = RunContentTool({"verify", _out.string(), "--root-key", rootPublic, "--public-key",
                                    (_folder / "studio/modules/signing.pub").string()},
                                   tool);
    EXPECT_EQ(verified.status, 0) << verified.output;
}

TEST_F(ContentToolTest, VerifyFlagsExpiredReleasesAndListedModulesThatAreNotSigned) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    // The command line refuses a statement that is expired when made; a stale copy on a server is one.
    testing_support::WriteTestSource(_source);
    content::BuildOptions options;
    options.Source = _source;
    options.Out = _out;
    options.PackageVersion = "v1";
    options.SecretKey = ZORVIK_MODULE_SIGNING_KEY_FILE;
    options.ReleaseKey = ZORVIK_DEV_RELEASE_KEY_FILE;
    options.RootKey = ZORVIK_DEV_ROOT_KEY_FILE;
    // With 0 seconds of validity the release has expired by the time verify looks at it, so the
    // test needs no waiting.
    options.ValidSeconds = 0;
    auto built = content::BuildContent(options);
    ASSERT_TRUE(built) << built.Error();
    auto expired = RunContentTool({"verify", _out.string()});
    EXPECT_EQ(expired.status, 1);
    EXPECT_NE(expired.output.find("expired: release 1 expired"), std::string::npos) << expired.output;

    fs::remove_all(_out);
    std::string content = testing_support::ReadText(_source / "content.json");
    // Cuts the 33 characters down to the file entry, which leaves Game.so in the bundle and in the
    // module list but without a signature. Build accepts that; verify reads the list and objects.
    content.replace(content.find(R"("file": "Game.so", "signed": true)"), 33, R"("file": "Game.so")");
    testing_support::WriteText(_source / "content.json", content);
    ASSERT_EQ(RunContentTool({"build", _source.string(), _out.string()}).status, 0);
    auto unsigned_ = RunContentTool({"verify", _out.string()});
    EXPECT_EQ(unsigned_.status, 1);
    EXPECT_NE(unsigned_.output.find("module list HotUpdateDLLList names Game.so, which is not signed"),
              std::string::npos)
        << unsigned_.output;
}

TEST_F(ContentToolTest, BuildRefusesBadSources) {
    testing_support::WriteTestSource(_source);
    std::string content = testing_support::ReadText(_source / "content.json");
    struct Case {
        std::string from;
        std::string to;
        std::string error;
    };
    // One fault per case. The location's four backslashes are two in the JSON text and one after
    // parsing. Level 20 is one past the top of 1 to 19, and "9" in quotes is a string, so it is
    // refused although 9 itself would be in range.
    const Case cases[] = {
        {"\"file\": \"notes.txt\"", "\"file\": \"../notes.txt\"",
         "asset file \"../notes.txt\" leaves its folder"},
        {"\"file\": \"notes.txt\"", "\"file\": \"/etc/hostname\"", "is an absolute path"},
        {"\"location\": \"notes\"", "\"location\": \"no\\\\tes\"", "has a backslash"},
        {"\"file\": \"notes.txt\"", "\"file\": \"gone.txt\"", "no file gone.txt"},
        {"\"format\": 1", "\"format\": 3", "format must be 1"},
        {"\"storage\": \"offset\"", "\"storage\": \"zip\"", "storage \"zip\""},
        {"\"storage\": \"offset\"", "\"storage\": \"offset\", \"compression\": \"lz4\"",
         "bundle \"offset\": compression \"lz4\" is not zstd or none"},
        {"\"storage\": \"offset\"", "\"storage\": \"offset\", \"compressionLevel\": 20",
         "bundle \"offset\": compressionLevel is not a whole number from 1 to 19"},
        {"\"storage\": \"offset\"", "\"storage\": \"offset\", \"compressionLevel\": \"9\"",
         "compressionLevel is not a whole number"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.to);
        std::string edited = content;
        edited.replace(edited.find(test.from), test.from.size(), test.to);
        testing_support::WriteText(_source / "content.json", edited);
        auto run = RunContentTool({"build", _source.string(), _out.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(test.error), std::string::npos) << run.output;
    }
    testing_support::WriteText(_source / "content.json", content);
    // Here content.json is good again and the fault lies in an asset, JSON that stops in the
    // middle. After all these refusals OUT still has no server tree.
    testing_support::WriteText(_source / "Window.json", "{\"format\": 1, \"root\": ");
    auto run = RunContentTool({"build", _source.string(), _out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Window.json"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(_out / "server"));
}

// What no launcher could read is refused by build (nothing published) and by verify, with the limit and how
// to raise it: the limits are the launcher's own.
TEST_F(ContentToolTest, BuildAndVerifyRefuseWhatNoLauncherCouldRead) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    testing_support::WriteTestSource(_source);
    const std::string content = testing_support::ReadText(_source / "content.json");
    const std::string list = testing_support::ReadText(_source / "list.json");
    // `count` more assets in the bundle "plain", each with a location of `length` characters.
    auto manyAssets = [&](int count, std::size_t length, bool signedModules) {
        std::string assets;
        // The running number at the front keeps the locations apart; the doubled braces are fmt's
        // way to write one. All of these assets point to the same file, so it is the lists that
        // grow and not the source folder.
        for (int i = 0; i < count; ++i)
            assets += fmt::format(R"(, {{"location": "{}{}", "kind": "raw", "file": "{}"{}}})", i,
                                  std::string(length, 'a'), signedModules ? "Game.so" : "notes.txt",
                                  signedModules ? R"(, "signed": true)" : "");
        std::string edited = content;
        std::string anchor = R"({"location": "notes", "kind": "raw", "file": "notes.txt"})";
        edited.insert(edited.find(anchor) + anchor.size(), assets);
        testing_support::WriteText(_source / "content.json", edited);
    };
    auto listOf = [](int count, const std::string& name) {
        std::string names = "[";
        for (int i = 0; i < count; ++i)
            names += (i ? ", \"" : "\"") + name + "\"";
        return names + "]";
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        // A version of 256 letters is one past its limit of 255. One of 220 is within it, but
        // DefaultPackage_ adds 15 and .json 5, which makes a file name of 240 bytes against 231.
        std::vector<std::string> options;
        std::vector<std::string> errors;
    };
    // The numbers aim at one limit each. 60000 locations of 250 letters are 15,000,000 bytes, and
    // the rest of each entry carries the manifest over 16,777,216. The 1025 list entries are one
    // too many but take 11,275 bytes, far under 64 KiB; a single name of 70000 letters is the
    // reverse, 70004 bytes with its brackets and quotes.
    const Case cases[] = {
        {"a manifest past 16 MiB",
         [&] { manyAssets(60000, 250, false); },
         {},
         {"the manifest DefaultPackage_", "bytes, more than the 16777216 bytes a launcher reads",
          "configure the launcher and the content tool with a higher -DZORVIK_MANIFEST_LIMIT=BYTES"}},
        {"a release statement past 64 KiB",
         [&] { manyAssets(300, 200, true); },
         {},
         {"the release statement of package version ", "more than the 65536 bytes a launcher reads",
          "raise assets::trust::StatementSizeLimit in src/runtime/assets/trust/SignedStatement.h"}},
        {"a module list of 1,025 modules",
         [&] { testing_support::WriteText(_source / "list.json", listOf(1025, "Game.so")); },
         {},
         {"module list HotUpdateDLLList has 1025 entries, more than the 1024 entries a launcher reads",
          "raise it in src/runtime/assets/ContentLimits.h"}},
        {"a module list past 64 KiB",
         [&] { testing_support::WriteText(_source / "list.json", listOf(1, std::string(70000, 'm'))); },
         {},
         {"module list HotUpdateDLLList has 70004 bytes, more than the 65536 bytes a launcher reads"}},
        {"a package version the cache cannot save",
         [] {},
         {"--package-version", std::string(256, 'v')},
         {"has 256 bytes, more than the 255 bytes a launcher reads"}},
        {"a manifest name the cache cannot store",
         [] {},
         {"--package-version", std::string(220, 'v')},
         {"the manifest's file name DefaultPackage_", "has 240 bytes, more than the 231 bytes"}},
        {"a VERSION.txt past the network check's 4 KiB",
         [] {},
         {"--resource-version", std::string(5000, 'r')},
         {"VERSION.txt has 5000 bytes, more than the 4096 bytes a launcher reads",
          "raise web::SmallBodyLimit in src/runtime/web/WebRequest.h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteText(_source / "content.json", content);
        testing_support::WriteText(_source / "list.json", list);
        c.change();
        std::vector<std::string> args = {"build", _source.string(), _out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = RunContentTool(args);
        EXPECT_EQ(run.status, 1) << run.output;
        for (const auto& error : c.errors)
            EXPECT_NE(run.output.find(error), std::string::npos) << run.output.substr(0, 2000);
        EXPECT_FALSE(fs::exists(_out / "server")) << "nothing is published";
    }

    // An OUT that a launcher could not read, say by a FORCE_UPDATE_VERSION.txt written since.
    testing_support::WriteText(_source / "content.json", content);
    testing_support::WriteText(_source / "list.json", list);
    Build();
    ASSERT_EQ(RunContentTool({"verify", _out.string()}).status, 0);
    // Verify has just passed on the same OUT, so this one file is what makes the difference; its
    // 5000 bytes are over the 4096 allowed.
    testing_support::WriteText(_out / "server/CDN/PC/DefaultPackage/Default/FORCE_UPDATE_VERSION.txt",
                               std::string(5000, '9'));
    auto verified = RunContentTool({"verify", _out.string()});
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(
        verified.output.find("FORCE_UPDATE_VERSION.txt has 5000 bytes, more than the 4096 bytes a launcher "
                             "reads"),
        std::string::npos)
        << verified.output;
}

TEST_F(ContentToolTest, ServeAnswersWithTheFilesOnLoopback) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    Build();
    // The server runs until it is stopped, so RunContentTool, which waits for the end, doesn't
    // fit; the test spawns it by hand and reads its standard output through this pipe.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string dir = (_out / "server").string();
    // Port 0 lets the system choose a free one, so tests running at the same time don't collide;
    // the line the server prints then tells which. The list points into `dir`, which has to
    // outlive the spawn.
    std::vector<char*> argv = {const_cast<char*>(ZORVIK_CONTENT_TOOL),
                               const_cast<char*>("serve"),
                               dir.data(),
                               const_cast<char*>("--port"),
                               const_cast<char*>("0"),
                               nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ZORVIK_CONTENT_TOOL, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string line;
    // Reads up to the end of the first line, one byte at a time, and no further. The test has
    // closed its own write end by now, so a server that dies without printing ends the loop
    // instead of leaving the read waiting.
    for (char c; ::read(pipeFds[0], &c, 1) == 1 && c != '\n';)
        line += c;
    ::close(pipeFds[0]);
    // The port follows the last colon, as a URL would have one after its scheme as well; stoi
    // stops at the first character that is no digit.
    auto at = line.rfind(':');
    ASSERT_NE(at, std::string::npos) << line;
    int port = std::stoi(line.substr(at + 1));
    httplib::Client client("127.0.0.1", port);
    auto response = client.Get("/CDN/PC/DefaultPackage/Default/VERSION.txt");
    // Has to run while the first server still holds the port, so the signal comes after it.
    auto busy = RunContentTool({"serve", dir, "--port", std::to_string(port)});
    ::kill(pid, SIGTERM);
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(
        busy.output.find(fmt::format("cannot listen on 127.0.0.1 port {}: Address already in use", port)),
        std::string::npos)
        << "a second server never shares the port unseen: " << busy.output;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked after the server was stopped and waited for, so leaving the test here leaves no
    // process behind.
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "1.0.3");
}

} // namespace

} // namespace zorvik
