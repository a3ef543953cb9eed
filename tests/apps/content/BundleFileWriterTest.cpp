// The streaming bundle writer and reader against the in-memory bundle format, for every storage way and
// with and without compression.
#include "BundleFileWriter.h"

#include "PlainBundleFile.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/download/Sha256.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

namespace fs = std::filesystem;
using assets::BundleStorage;
using testing_support::ReadText;
using testing_support::RunContentTool;
using testing_support::TempFolder;
using testing_support::WriteText;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// What a bundle file holds for `plain` stored in `storage`.
std::vector<std::uint8_t> Stored(std::vector<std::uint8_t> plain, BundleStorage storage) {
    if (storage == BundleStorage::Offset) {
        // The eight letters and 24 zero bytes make a 32-byte head, and the bundle follows from
        // byte 32 unchanged.
        std::vector<std::uint8_t> stored = Bytes(std::string("ZVOFFSET") + std::string(24, '\0'));
        stored.insert(stored.end(), plain.begin(), plain.end());
        return stored;
    }
    // XOR with one key byte undoes itself, so the same step turns stored bytes back into plain
    // ones. Plain storage passes through untouched.
    if (storage == BundleStorage::Stream || storage == BundleStorage::Memory)
        for (auto& byte : plain)
            byte ^= zorvik::BundleKey;
    return plain;
}

// One run of the test: how the bundle lies on disk, and whether its assets are compressed inside
// it.
struct Way {
    BundleStorage storage;
    assets::BundleCompression::Method compression;
};

class BundleFileWriterTest : public ::testing::TestWithParam<Way> {};

// Makes one bundle twice, in pieces to disk and whole in memory, and takes the memory one, put
// through Stored, as the measure for the file's bytes, size and hash. Then the file is read back
// to plain bytes and its table is parsed.
TEST_P(BundleFileWriterTest, WritesTheBytesTheFormatDefinesAndReadsThemBack) {
    TempFolder folder;
    // Larger than a block, so that a file goes over in several pieces; text, so that it compresses.
    std::string large;
    // Stops with the first line that reaches 9 MiB, 9,437,184 bytes.
    for (int i = 0; large.size() < (9u << 20); ++i)
        large += fmt::format("line {} of a large asset\n", i);
    WriteText(folder / "large.txt", large);
    // An empty asset has no bytes to report but still has to be reported as done.
    WriteText(folder / "empty.bin", "");
    WriteText(
        folder / "Home.json",
        R"({"format": 1, "objects": [{"name": "Home", "active": true, "position": [0, 0, 0], "components": [], "children": []}]})");
    assets::ContentSource source;
    source.Folder = folder.Path();
    assets::ContentSource::Bundle bundle{"mixed",
                                         GetParam().storage,
                                         {GetParam().compression, 3},
                                         true,
                                         {{"Large", assets::AssetKind::RawFile, "large.txt", false},
                                          {"Empty", assets::AssetKind::RawFile, "empty.bin", false},
                                          {"Home", assets::AssetKind::Scene, "Home.json", false}}};
    // The callback gets the bytes of each piece, not a running total, so they are summed up here.
    std::uint64_t reported = 0;
    int files = 0;
    fs::path file = folder / "out/mixed.bundle";
    auto written =
        content::WriteBundleFile(source, bundle, nullptr, file, [&](std::uint64_t bytes, bool done) {
            reported += bytes;
            files += done ? 1 : 0;
        });
    ASSERT_TRUE(written.Ok()) << written.Error();

    auto plain = assets::BuildBundle(source, bundle, nullptr);
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    std::vector<std::uint8_t> expected = Stored(plain.Value(), bundle.Storage);
    std::string onDisk = ReadText(file);
    EXPECT_TRUE(std::vector<std::uint8_t>(onDisk.begin(), onDisk.end()) == expected) << "the bytes differ";
    EXPECT_EQ(written->Size, expected.size());
    EXPECT_EQ(written->Sha256, assets::download::Sha256Hex(expected));
    EXPECT_EQ(files, 3);
    // Progress counts source bytes, before compression or storage, so the sum is the same for each
    // Way; the empty file adds 0.
    EXPECT_EQ(reported, large.size() + fs::file_size(folder / "Home.json"));

    auto reader = content::PlainBundleFile::Open(file, bundle.Storage);
    ASSERT_TRUE(reader.Ok()) << reader.Error();
    // The reader's size is that of the plain bundle: in Offset storage it is 32 less than the
    // file's.
    ASSERT_EQ((*reader)->Size(), plain->size());
    std::vector<std::uint8_t> back(plain->size());
    ASSERT_TRUE((*reader)->Read(0, back).Ok());
    EXPECT_TRUE(back == plain.Value());
    // The table sits at the front, so the first 4096 bytes are enough for three assets as long as
    // the full size is passed along.
    auto table = assets::ReadBundleTable({back.data(), 4096}, back.size());
    ASSERT_TRUE(table.Ok()) << table.Error();
    ASSERT_EQ(table->Items.size(), 3u);
    EXPECT_EQ(table->Items[0].Entry.Size, large.size());
    EXPECT_EQ(table->Items[0].Zstd, GetParam().compression == assets::BundleCompression::Method::Zstd);
    EXPECT_FALSE(assets::ReadBundleTable({back.data(), 20}, back.size()).Ok())
        << "a head too short for the table";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BundleFileWriterTest,
    ::testing::Values(Way{BundleStorage::Plain, assets::BundleCompression::Method::None},
                      Way{BundleStorage::Offset, assets::BundleCompression::Method::None},
                      Way{BundleStorage::Stream, assets::BundleCompression::Method::None},
                      Way{BundleStorage::Plain, assets::BundleCompression::Method::Zstd},
                      Way{BundleStorage::Stream, assets::BundleCompression::Method::Zstd}));

// Two good builds into one OUT come first, so that the failed one runs against a folder with
// published content.
TEST(StreamingBuild, AFailedBuildLeavesNoStagedFilesAndAPipeGetsNoProgressLine) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    TempFolder folder;
    fs::path source = folder / "source";
    fs::path out = folder / "out";
    testing_support::BuildTestContent(source, out);
    auto built = RunContentTool({"build", source.string(), out.string(), "--package-version", "v2"});
    ASSERT_EQ(built.status, 0) << built.output;
    // A progress line redraws itself with a carriage return, so one in the output would show that
    // it was drawn without a terminal.
    EXPECT_EQ(built.output.find('\r'), std::string::npos) << "stderr is a pipe here: " << built.output;
    auto verified = RunContentTool({"verify", out.string()});
    ASSERT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(verified.output.find('\r'), std::string::npos) << verified.output;

    WriteText(source / "HomeScene.json", "{ not a scene");
    auto failed = RunContentTool({"build", source.string(), out.string(), "--package-version", "v3"});
    EXPECT_EQ(failed.status, 1);
    // Looks at the top of OUT alone, where anything still staged would carry this prefix.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".zorvik-build-")) << entry.path();
}

} // namespace

} // namespace zorvik
