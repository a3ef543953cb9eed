/*
 * Checks that a package manifest survives being written and read back, and that a bad one is
 * refused with a text that names the faulty place. Small builders such as Bundle, Patch and Asset
 * return JSON fragments that Manifest joins into a document, so a test can spoil one value and
 * leave the rest sound. The tables pair such documents with a piece of the expected error and send
 * them through PackageManifest::Parse. Manifests made in code are filled first and then indexed
 * with Index() before lookups or ToJson. The last test calls the name checks directly, without a
 * manifest.
 */
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/PackageManifest.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace zorvik {

namespace {

using assets::AssetKind;
using assets::BundleStorage;
using assets::PackageManifest;

// Well formed as a SHA-256 in hex, which is what Parse looks at. It need not be the digest of
// anything, since these tests read no bundle files.
const std::string Hash(64, 'a');

// The first field of a patch and the last of an asset are positions in Bundles: both patches
// belong to bundle 1 and bundle 0 has none. One bundle has a codec and the other not, and one
// patch is plain and the other not, so both forms of each optional part get written.
PackageManifest Sample() {
    PackageManifest manifest;
    manifest.PackageName = "DefaultPackage";
    manifest.PackageVersion = "v1";
    manifest.Bundles = {
        {"scenes", "scenes_x.bundle", 10, Hash, BundleStorage::Stream, {"1.5.4", 12, 1 << 20}},
        {"raw \"q\"", "raw_y.bundle", 0, Hash, BundleStorage::Offset, {}}};
    manifest.Assets = {{"HomeScene", AssetKind::Scene, 0}, {"dir/notes", AssetKind::RawFile, 1}};
    manifest.AddPatch({1, std::string(64, 'b'), "b_a.patch", 7, std::string(64, 'c')});
    manifest.AddPatch({1, std::string(64, 'd'), "d_a.patch", 9, std::string(64, 'e'), true});
    // An ASSERT returns without a value and does not compile in a function that returns a
    // manifest, so this is an EXPECT.
    EXPECT_TRUE(manifest.Index().Ok());
    return manifest;
}

// The fragments go in as they are, so a caller may pass "", one object, several joined by commas,
// or a broken one. They are JSON text already: "a\\\\b" in C++ is a\\b in the document and a\b
// once parsed.
std::string Manifest(const std::string& bundle, const std::string& asset, int format = 1) {
    return "{\"format\": " + std::to_string(format) +
           R"(, "package": "DefaultPackage", "packageVersion": "v1", "bundles": [)" + bundle +
           R"(], "assets": [)" + asset + "]}";
}

std::string Bundle(const std::string& name, const std::string& file = "f.bundle") {
    return R"({"name": ")" + name + R"(", "file": ")" + file + R"(", "size": 3, "sha256": ")" + Hash +
           R"(", "storage": "plain"})";
}

// Returns a whole array holding one patch. The size is text, so that a caller can pass a value
// such as -1 that an unsigned type could not carry.
std::string Patch(const std::string& from, const std::string& file, const std::string& size,
                  const std::string& sha256 = Hash) {
    return R"([{"from": ")" + from + R"(", "file": ")" + file + R"(", "size": )" + size + R"(, "sha256": ")" +
           sha256 + R"("}])";
}

// Takes the closing brace off the bundle object, adds the member and closes the object again. The
// value goes in raw, so "{}" or "[1]" can stand where a list of patches is due.
std::string WithPatches(const std::string& patches) {
    std::string bundle = Bundle("b");
    return bundle.substr(0, bundle.size() - 1) + R"(, "patches": )" + patches + "}";
}

// Works like WithPatches; a bare 12 can stand where the codec object is due.
std::string WithCodec(const std::string& codec) {
    std::string bundle = Bundle("b");
    return bundle.substr(0, bundle.size() - 1) + R"(, "codec": )" + codec + "}";
}

std::string Asset(const std::string& location, const std::string& bundle = "b") {
    return R"({"location": ")" + location + R"(", "kind": "raw", "bundle": ")" + bundle + R"("})";
}

TEST(PackageManifest, WrittenManifestReadsBackTheSame) {
    PackageManifest written = Sample();
    auto read = PackageManifest::Parse(written.ToJson());
    ASSERT_TRUE(read.Ok()) << read.Error();
    EXPECT_EQ(read->PackageVersion, "v1");
    ASSERT_EQ(read->Bundles.size(), 2u);
    // The name holds quotes, so this passes only if the writer escapes them and the reader undoes
    // it.
    EXPECT_EQ(read->Bundles[1].Name, "raw \"q\"");
    EXPECT_EQ(read->Bundles[1].Storage, BundleStorage::Offset);
    EXPECT_EQ(read->Bundles[0].Size, 10u);
    const assets::AssetInfo* notes = read->FindAsset("dir/notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(read->BundleOf(*notes).FileName, "raw_y.bundle");
    EXPECT_EQ(read->FindAsset("missing"), nullptr);
    // A bundle without patches gives an empty list, not an error.
    EXPECT_TRUE(read->PatchesOf(read->Bundles[0]).empty());
    auto patches = read->PatchesOf(read->Bundles[1]);
    // Both patches come back in the order in which they were added, "b" before "d"; the checks by
    // position below rest on that.
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].From, std::string(64, 'b'));
    EXPECT_EQ(patches[0].FileName, "b_a.patch");
    EXPECT_EQ(patches[0].Size, 7u);
    EXPECT_EQ(patches[0].Sha256, std::string(64, 'c'));
    EXPECT_EQ(patches[1].FileName, "d_a.patch");
    EXPECT_FALSE(patches[0].Plain);
    EXPECT_TRUE(patches[1].Plain);
    EXPECT_EQ(read->Bundles[0].Codec.Zstd, "1.5.4");
    EXPECT_EQ(read->Bundles[0].Codec.Level, 12);
    EXPECT_EQ(read->Bundles[0].Codec.FrameSize, 1u << 20);
    // An empty Zstd text is how a bundle with no recorded codec reads.
    EXPECT_TRUE(read->Bundles[1].Codec.Zstd.empty());
}

// Every format is read; a manifest of format 1 is one without patches, one of format 2 one without codecs and
// patches over plain bytes.
TEST(PackageManifest, ReadsFormatsOneToThree) {
    // The same document passes under each number, so the members added by later formats are
    // optional when reading.
    for (int format : {1, 2, 3}) {
        auto read = PackageManifest::Parse(Manifest(Bundle("b"), Asset("a"), format));
        ASSERT_TRUE(read.Ok()) << read.Error();
        EXPECT_TRUE(read->Patches.empty());
        EXPECT_TRUE(read->Bundles[0].Codec.Zstd.empty());
    }
    // The patch has no "over" member, and without one it counts as a patch over the stored bytes.
    auto stored = PackageManifest::Parse(Manifest(WithPatches(Patch(Hash, "p.patch", "3")), Asset("a"), 2));
    ASSERT_TRUE(stored.Ok()) << stored.Error();
    EXPECT_FALSE(stored->Patches.at(0).Plain);
    // Whatever formats can be read, this manifest with its codec and plain patch is written as
    // format 3.
    EXPECT_NE(Sample().ToJson().find("\"format\": 3,"), std::string::npos);
}

TEST(PackageManifest, RefusesBadInputWithATextThatSaysWhere) {
    const std::string good = Manifest(Bundle("b"), Asset("a"));
    // The cases below change one part of this document. If it were refused as it stands, they
    // could fail for a reason that has nothing to do with the change.
    ASSERT_TRUE(PackageManifest::Parse(good).Ok()) << PackageManifest::Parse(good).Error();
    // The error is a piece of the expected text, found anywhere in the message, so a row can name
    // the place, the reason or both.
    struct Case {
        std::string name;
        std::string json;
        std::string error;
    };
    // Most rows leave everything sound but one value. The rows that spell out a bundle by hand
    // have no assets, so the bundle's own fault is what Parse meets. The row with a control
    // character in the bundle name gives the asset the same spelling, so that the name is at fault
    // and not an unknown bundle.
    const Case cases[] = {
        {"malformed", "{\"format\": 1, \"bundles\": [", "not valid JSON"},
        {"truncated", good.substr(0, good.size() / 2), "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"not an object", "[1]", "not a JSON object"},
        {"unknown version", Manifest(Bundle("b"), Asset("a"), 4),
         "format 4 is not supported (this build reads 1 to 3)"},
        {"patch over something else",
         Manifest(WithPatches(R"([{"from": ")" + Hash + R"(", "file": "p.patch", "size": 1, "sha256": ")" +
                              Hash + R"(", "over": "zip"}])"),
                  Asset("a"), 3),
         "bundles[0].patches[0].over is not \"stored\" or \"plain\""},
        {"codec not an object", Manifest(WithCodec("12"), Asset("a"), 3), "bundles[0].codec is not {"},
        {"codec without a version", Manifest(WithCodec(R"({"level": 12, "frame": 1048576})"), Asset("a"), 3),
         "bundles[0].codec is not {"},
        {"codec level out of range",
         Manifest(WithCodec(R"({"zstd": "1.5.4", "level": 22, "frame": 1048576})"), Asset("a"), 3),
         "bundles[0].codec is not {"},
        {"codec frame too small",
         Manifest(WithCodec(R"({"zstd": "1.5.4", "level": 12, "frame": 1})"), Asset("a"), 3),
         "bundles[0].codec is not {"},
        {"version zero", Manifest(Bundle("b"), Asset("a"), 0), "format 0 is not supported"},
        {"patches not a list", Manifest(WithPatches("{}"), Asset("a"), 2),
         "bundles[0].patches is not an array"},
        {"patch not an object", Manifest(WithPatches("[1]"), Asset("a"), 2),
         "bundles[0].patches[0] is not an object"},
        {"patch without from", Manifest(WithPatches(Patch("", "p.patch", "3")), Asset("a"), 2),
         "bundles[0].patches[0].from is not 64 lower-case hex digits"},
        {"patch with a bad hash", Manifest(WithPatches(Patch(Hash, "p.patch", "3", "XYZ")), Asset("a"), 2),
         "bundles[0].patches[0].sha256 is not 64 lower-case hex digits"},
        {"patch file with a path", Manifest(WithPatches(Patch(Hash, "../p.patch", "3")), Asset("a"), 2),
         "bundles[0].patches[0]: patch file name \"../p.patch\" has a path separator"},
        {"patch with a negative size", Manifest(WithPatches(Patch(Hash, "p.patch", "-1")), Asset("a"), 2),
         "bundles[0].patches[0].size is missing or not a whole number"},
        {"patch with no file",
         Manifest(WithPatches(R"([{"from": ")" + Hash + R"(", "size": 1, "sha256": ")" + Hash + R"("}])"),
                  Asset("a"), 2),
         "bundles[0].patches[0].file is missing or not a string"},
        {"no version", R"({"package": "p"})", "format is missing"},
        {"bundle file with ..", Manifest(Bundle("b", ".."), Asset("a")),
         "bundles[0]: bundle file name \"..\""},
        {"bundle file with a path", Manifest(Bundle("b", "../evil"), Asset("a")), "has a path separator"},
        {"absolute bundle file", Manifest(Bundle("b", "/etc/passwd"), Asset("a")), "has a path separator"},
        {"bundle file with a backslash", Manifest(Bundle("b", "a\\\\b"), Asset("a")), "has a backslash"},
        {"bundle name with a control character", Manifest(Bundle("b\\u0001"), Asset("a", "b\\u0001")),
         "has a control character"},
        {"asset with ..", Manifest(Bundle("b"), Asset("x/../../y")), "assets[0]: asset location"},
        {"absolute asset", Manifest(Bundle("b"), Asset("/abs")), "is an absolute path"},
        {"asset with a backslash", Manifest(Bundle("b"), Asset("a\\\\b")), "has a backslash"},
        {"asset with a control character", Manifest(Bundle("b"), Asset("a\\nb")), "has a control character"},
        {"asset of no bundle", Manifest(Bundle("b"), Asset("a", "other")), "is not a bundle of the manifest"},
        {"duplicate bundle", Manifest(Bundle("b") + "," + Bundle("b"), Asset("a")), "listed twice"},
        {"bad hash",
         Manifest(R"({"name": "b", "file": "f", "size": 3, "sha256": "xyz", "storage": "plain"})", ""),
         "sha256 is not 64"},
        {"negative size",
         Manifest(R"({"name": "b", "file": "f", "size": -3, "sha256": ")" + Hash +
                      R"(", "storage": "plain"})",
                  ""),
         "size is missing or not a whole number"},
        {"unknown storage",
         Manifest(R"({"name": "b", "file": "f", "size": 3, "sha256": ")" + Hash + R"(", "storage": "zip"})",
                  ""),
         "storage \"zip\""},
    };
    for (const Case& test : cases) {
        auto parsed = PackageManifest::Parse(test.json);
        ASSERT_FALSE(parsed.Ok()) << test.name;
        EXPECT_NE(parsed.Error().find(test.error), std::string::npos) << test.name << ": " << parsed.Error();
    }
}

// What the cache could never hold is refused when the manifest is read, before anyone is asked to download
// it.
TEST(PackageManifest, RefusesSizesNoFileSystemHoldsAndNamesTheCacheUsesItself) {
    // The size is text because one row passes 18446744073709551616, one more than 64 bits can
    // hold.
    auto withFile = [](const std::string& file, const std::string& size) {
        return Manifest(R"({"name": "b", "file": ")" + file + R"(", "size": )" + size + R"(, "sha256": ")" +
                            Hash + R"(", "storage": "plain"})",
                        "");
    };
    // The limit is 2^44, or 17592186044416: that size is accepted and 17592186044417 is the first
    // one refused.
    const std::string largest = std::to_string(PackageManifest::MaxFileSize);
    struct Case {
        std::string label;
        std::string json;
        std::string error; // empty: accepted
    };
    // The cache's own names are compared whole: "temp" and ".incoming" are refused, "temp.bundle"
    // and "x.incoming" pass. The largest 64-bit value still parses as a number and is refused for
    // its size, while one more is refused as JSON. The patch rows leave the format at 1, and the
    // patch checks apply there all the same.
    const Case cases[] = {
        {"the largest size", withFile("f", largest), ""},
        {"one byte more", withFile("f", std::to_string(PackageManifest::MaxFileSize + 1)),
         "bundles[0].size 17592186044417 is more than a file system can hold"},
        {"the largest 64-bit size", withFile("f", "18446744073709551615"),
         "more than a file system can hold"},
        {"past 64 bits", withFile("f", "18446744073709551616"), "not valid JSON"},
        {"the incoming folder", withFile(".incoming", "3"),
         "bundles[0].file \".incoming\" is a name the cache uses for itself"},
        {"the temp folder", withFile("temp", "3"), "\"temp\" is a name the cache uses for itself"},
        {"a name that only begins like one", withFile("temp.bundle", "3"), ""},
        {"a name that only ends like one", withFile("x.incoming", "3"), ""},
        {"a patch no file system holds",
         Manifest(WithPatches(Patch(Hash, "p.patch", std::to_string(PackageManifest::MaxFileSize + 1))),
                  Asset("a")),
         "bundles[0].patches[0].size 17592186044417 is more than a file system can hold"},
        {"a patch named like the temp folder", Manifest(WithPatches(Patch(Hash, "temp", "3")), Asset("a")),
         "bundles[0].patches[0].file \"temp\" is a name the cache uses for itself"},
    };
    for (const Case& test : cases) {
        auto parsed = PackageManifest::Parse(test.json);
        if (test.error.empty()) {
            EXPECT_TRUE(parsed.Ok()) << test.label << ": " << parsed.Error();
        } else {
            ASSERT_FALSE(parsed.Ok()) << test.label;
            EXPECT_NE(parsed.Error().find(test.error), std::string::npos)
                << test.label << ": " << parsed.Error();
        }
    }
}

TEST(PackageManifest, AHashIsSixtyFourLowerCaseHexDigitsAtEveryPosition) {
    auto withHash = [](const std::string& hash) {
        return Manifest(
            R"({"name": "b", "file": "f", "size": 3, "sha256": ")" + hash + R"(", "storage": "plain"})", "");
    };
    std::vector<std::string> characters = {"\\u0000", "\\u0001", "\\u007f", "\\\"", "\\\\", "\u00e9"};
    // Printable ASCII without the quote and the backslash, which are in the list above in escaped
    // form. With those six this makes 99 characters for each position.
    for (char c = 0x20; c < 0x7f; ++c)
        if (c != '"' && c != '\\')
            characters.emplace_back(1, c);
    // Both ends of the hash, the two sides of its first eight-byte edge, and a place near the
    // middle.
    for (std::size_t at : {0, 7, 8, 31, 63})
        for (const std::string& character : characters) {
            // A two-byte character takes the place of two digits, so the hash stays 64 bytes long.
            std::string hash = std::string(at, 'a') + character;
            std::size_t bytes = character == "\u00e9" ? 2 : 1;
            // Position 7 with a one-byte character gives 7 + 1 + 56 = 64. At position 63 a
            // two-byte character ends at 65; the min turns that into no padding, where 64 - 65
            // would wrap round to a huge length.
            hash += std::string(64 - std::min<std::size_t>(64, at + bytes), '0');
            // The length test drops the escapes, which are longer as text, and the two-byte
            // character. That leaves 0 to 9 and a to f as good: isxdigit takes 'A' too, and
            // isupper rules it out again.
            bool digit = character.size() == 1 && std::isxdigit(static_cast<unsigned char>(character[0])) &&
                         !std::isupper(static_cast<unsigned char>(character[0]));
            auto parsed = PackageManifest::Parse(withHash(hash));
            EXPECT_EQ(parsed.Ok(), digit) << "at " << at << ": " << character;
            if (!digit) {
                EXPECT_NE(parsed.Error().find("sha256 is not 64"), std::string::npos) << parsed.Error();
            }
        }
}

// A manifest has to hold its texts itself. Here they come from strings that are gone before the
// manifest is used, then pass through a move construction and a move assignment, and at the end
// through a later Parse.
TEST(PackageManifest, KeepsItsOwnTextsThroughMoves) {
    PackageManifest manifest;
    manifest.PackageVersion = "v1";
    {
        // Both strings end with this block. A manifest that merely pointed into them would be left
        // with dangling texts by the time Index() runs.
        std::string name = "scenes";
        std::string file = name + "_" + Hash + ".bundle";
        manifest.AddBundle({name, file, 10, Hash, BundleStorage::Stream, {}});
        manifest.AddAsset({std::string("dir/") + name, AssetKind::Scene, 0});
    }
    ASSERT_TRUE(manifest.Index().Ok());
    // Index() is not called again after either move, so the lookup it built has to go along with
    // the texts.
    PackageManifest moved(std::move(manifest));
    PackageManifest assigned;
    assigned = std::move(moved);
    const assets::AssetInfo* asset = assigned.FindAsset("dir/scenes");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(assigned.BundleOf(*asset).FileName, "scenes_" + Hash + ".bundle");

    auto read = PackageManifest::Parse(assigned.ToJson());
    ASSERT_TRUE(read.Ok()) << read.Error();
    // Moves the manifest out of the result of Parse, so that nothing of the reader but the
    // manifest itself is kept.
    PackageManifest kept = std::move(read.Value());
    ASSERT_TRUE(PackageManifest::Parse(Manifest(Bundle("other"), Asset("x", "other"))).Ok())
        << "a later read reuses the reader's buffers";
    ASSERT_NE(kept.FindBundle("scenes"), nullptr);
    EXPECT_EQ(kept.FindBundle("scenes")->Sha256, Hash);
    EXPECT_EQ(kept.Assets[0].Location, "dir/scenes");
}

TEST(AssetNames, PathElementsAreCheckedWhereverTheyFallInTheText) {
    // Names are scanned eight or sixteen characters a step: each shape at every offset from 1 to 40.
    for (std::size_t length = 1; length <= 40; ++length) {
        const std::string a(length, 'a');
        // Dots are refused only where "." or ".." is a complete element. "..x", "...", "b." and
        // ".hidden" are ordinary names.
        for (const std::string& good : {a, a + "/b", a + ".b/c.d", a + "/.hidden", a + "/..x", a + "/...",
                                        a + "/b.", ".hidden/" + a, a + "/" + a + "/" + a})
            EXPECT_TRUE(assets::CheckRelativePath("path", good).Ok()) << good;
        // Covers dot elements at the start, middle and end, empty elements from a leading, double
        // or trailing slash, the backslash, and control characters, 0x7f among them.
        for (const std::string& bad : {a + "/./b", a + "/../b", a + "//b", a + "/.", a + "/..", "./" + a,
                                       "../" + a, a + "/", "/" + a, a + "\\b", a + "\x7f", a + "\x01"})
            EXPECT_FALSE(assets::CheckRelativePath("path", bad).Ok()) << bad;
        EXPECT_TRUE(assets::CheckFileName("name", a + ".bundle").Ok());
        // A file name is a single element, so a slash that a relative path may have is refused
        // here.
        for (const std::string& bad : {a + "/b", a + "\\b", a + "\x1f", "/" + a})
            EXPECT_FALSE(assets::CheckFileName("name", bad).Ok()) << bad;
    }
    for (const char* bad : {".", "..", ""}) {
        EXPECT_FALSE(assets::CheckRelativePath("path", bad).Ok()) << bad;
        EXPECT_FALSE(assets::CheckFileName("name", bad).Ok()) << bad;
    }
    // The slash is byte 7 and ".." is bytes 8 and 9, so the bad element begins right after a step
    // of eight. In the long name that follows, 10000 + 2 bytes less the 64 shown gives the 9938 of
    // its message.
    EXPECT_EQ(assets::CheckRelativePath("asset location", "aaaaaaa/../b").Error(),
              "asset location \"aaaaaaa/../b\" leaves its folder (\"..\")");
    // A long name from outside is quoted by its first 64 bytes only.
    EXPECT_EQ(assets::CheckFileName("bundle", std::string(10000, 'n') + "/x").Error(),
              "bundle \"" + std::string(64, 'n') + "… (9938 more bytes)\" has a path separator");
}

} // namespace

} // namespace zorvik
