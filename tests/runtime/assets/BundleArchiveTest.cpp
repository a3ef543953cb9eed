#include "runtime/assets/BundleArchive.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <zstd.h>

namespace zorvik {

namespace {

using assets::AssetKind;
using Bytes = std::vector<std::uint8_t>;

// Appends the value's lowest byte first, whatever the byte order of the machine: a 32-bit 2
// becomes 02 00 00 00. The shifts need an integer type.
template <typename T> void Put(Bytes& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Frames as builds before the 1 MiB frames made them: chunks of about 10 KiB, each frame compressed with the
// plain bytes of the chunk before as its prefix.
Bytes ChainedFrames(const Bytes& plain, std::size_t chunk) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    Bytes out;
    for (std::size_t at = 0; at < plain.size(); at += chunk) {
        std::size_t length = std::min(chunk, plain.size() - at);
        if (at > 0)
            ZSTD_CCtx_refPrefix(context, plain.data() + at - chunk, chunk);
        std::size_t before = out.size();
        out.resize(before + ZSTD_compressBound(length));
        out.resize(before + ZSTD_compress2(context, out.data() + before, out.size() - before,
                                           plain.data() + at, length));
    }
    ZSTD_freeCCtx(context);
    return out;
}

// A table entry written field by field, so that a test can make it say what it likes.
struct RawEntry {
    std::string location;
    // The unpacked size the table claims. Nothing ties it to `stored`, which is what the body
    // really gets.
    std::uint64_t size = 0;
    Bytes stored;
    // 0 stores the bytes as they are, 1 marks them as zstd frames. RawBundle writes this field
    // from version 2 on.
    std::uint8_t compression = 0;
    std::uint8_t kind = 2;
};

// Writes the magic, the version and the entry count, then the whole table, then the bodies in
// table order with nothing between them. No offsets are written, so a body's place follows from
// the sizes listed before it.
Bytes RawBundle(std::uint32_t version, const std::vector<RawEntry>& entries) {
    Bytes out = {'Z', 'V', 'B', 'U', 'N', 'D', 'L', 'E'};
    Put(out, version);
    Put(out, static_cast<std::uint32_t>(entries.size()));
    for (const RawEntry& entry : entries) {
        Put(out, static_cast<std::uint32_t>(entry.location.size()));
        out.insert(out.end(), entry.location.begin(), entry.location.end());
        Put(out, entry.kind);
        Put(out, entry.size);
        // A version 1 entry ends after its size, which then has to serve as the stored size too.
        // Version 2 adds the compression byte and a separate stored size, since compressed bytes
        // differ in length from the plain ones.
        if (version >= 2) {
            Put(out, entry.compression);
            Put(out, static_cast<std::uint64_t>(entry.stored.size()));
        }
    }
    for (const RawEntry& entry : entries)
        out.insert(out.end(), entry.stored.begin(), entry.stored.end());
    return out;
}

// Text that compresses, as tables and scripts of a game do.
Bytes GameText(std::size_t size) {
    Bytes text;
    for (int row = 0; text.size() < size; ++row) {
        std::string line = "item " + std::to_string(row) + ": price " + std::to_string(row * 37 % 1000) +
                           ", weight " + std::to_string(row % 17) + "\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // The loop stops after a whole row and usually overshoots; cutting the last row gives exactly
    // the size asked for, which the size checks in the tests count on.
    text.resize(size);
    return text;
}

// Packs `plain` into one zstd frame. With `withSize` false the frame header leaves out the content
// size, so a reader cannot learn the unpacked length without decompressing.
Bytes Frame(const Bytes& plain, bool withSize = true) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
    Bytes out(ZSTD_compressBound(plain.size()));
    // The buffer starts at the worst-case length and is cut to the length ZSTD_compress2 returns.
    out.resize(ZSTD_compress2(context, out.data(), out.size(), plain.data(), plain.size()));
    ZSTD_freeCCtx(context);
    return out;
}

// A missing location gives the same empty result as an empty entry, so comparing with non-empty
// content also catches an entry that was not found.
Bytes EntryBytes(const assets::BundleArchive& archive, std::string_view location) {
    const auto* entry = archive.Find(location);
    if (!entry)
        return {};
    auto bytes = archive.Bytes(*entry);
    return {bytes.begin(), bytes.end()};
}

TEST(BundleArchive, VersionOneAndTwoReadTheSame) {
    const Bytes text = GameText(300 * 1024);
    const Bytes small = {1, 2, 3};
    // Kind 2 stands against RawFile in the writer's bundle and kind 0 against Scene; the same
    // checks below run over both bundles.
    Bytes v1 = RawBundle(1, {{"a", small.size(), small, 0, 2}, {"dir/text", text.size(), text, 0, 0}});
    assets::BundleWriter writer;
    writer.Add("a", AssetKind::RawFile, small);
    writer.Add("dir/text", AssetKind::Scene, text);
    Bytes v2 = writer.Finish();
    // The text is stored as zstd frames, the three bytes as they are.
    EXPECT_LT(v2.size(), text.size() / 4);

    for (const Bytes* bytes : {&v1, &v2}) {
        auto archive = assets::BundleArchive::Parse(*bytes);
        ASSERT_TRUE(archive.Ok()) << archive.Error();
        EXPECT_EQ(EntryBytes(*archive, "a"), small);
        EXPECT_EQ(EntryBytes(*archive, "dir/text"), text);
        EXPECT_EQ(archive->Find("dir/text")->Kind, AssetKind::Scene);
    }
}

// Entries are stored in independent frames of 1 MiB of plain bytes, and bundles of the earlier chunked
// frames, each with the chunk before as its prefix, still load.
TEST(BundleArchive, FramesOfOneMiBAndTheEarlierChainedFramesReadTheSame) {
    const Bytes text = GameText(2'500'000);
    auto stored = assets::CompressEntry(text, {12});
    ASSERT_TRUE(stored.has_value());
    auto frames = assets::SplitFrames(*stored);
    ASSERT_EQ(frames.size(), 3u);
    assets::EntryCodec codec{12};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(ZSTD_getFrameContentSize(frames[i].data(), frames[i].size()),
                  codec.FrameOf(text, i).size());
        auto again = assets::EncodeFrame(codec.FrameOf(text, i), codec);
        EXPECT_TRUE(std::ranges::equal(again, frames[i]))
            << "frame " << i << " encodes alone, the same again";
    }
    const Bytes chained = ChainedFrames(text, 10'000);
    for (const Bytes* entry : {static_cast<const Bytes*>(&*stored), &chained}) {
        auto archive = assets::BundleArchive::Parse(RawBundle(2, {{"t", text.size(), *entry, 1}}));
        ASSERT_TRUE(archive.Ok()) << archive.Error();
        EXPECT_EQ(EntryBytes(*archive, "t"), text);
    }
}

TEST(BundleArchive, CompressionNoneAndIncompressibleEntriesAreStoredAsTheyAre) {
    Bytes noise(100 * 1024);
    std::uint64_t state = 1;
    // The top byte of a 64-bit linear congruential generator is taken because its low bits repeat
    // after short periods. The fixed start value gives the same noise in each run.
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>((state = state * 6364136223846793005ULL + 1442695040888963407ULL) >>
                                         56);
    const Bytes text = GameText(64 * 1024);
    for (auto method : {assets::BundleCompression::Method::None, assets::BundleCompression::Method::Zstd}) {
        assets::BundleWriter writer({method, 3});
        writer.Add("noise", AssetKind::RawFile, noise);
        writer.Add("text", AssetKind::RawFile, text);
        Bytes bytes = writer.Finish();
        bool none = method == assets::BundleCompression::Method::None;
        // Stored plainly, the two bodies alone take 164 KiB, so the file is at least that large.
        // With zstd the text shrinks and the file falls below the sum.
        EXPECT_EQ(bytes.size() >= noise.size() + text.size(), none);
        // Holds for both methods: the noise does not get smaller, and the table and text come on
        // top of it.
        EXPECT_GT(bytes.size(), noise.size());
        auto archive = assets::BundleArchive::Parse(bytes);
        ASSERT_TRUE(archive.Ok()) << archive.Error();
        EXPECT_EQ(EntryBytes(*archive, "noise"), noise);
        EXPECT_EQ(EntryBytes(*archive, "text"), text);
    }
}

TEST(BundleArchive, RefusesDamagedBytes) {
    assets::BundleWriter writer;
    writer.Add("a", AssetKind::RawFile, {1, 2, 3});
    writer.Add("dir/b", AssetKind::Scene, {});
    const Bytes good = writer.Finish();
    // Changes one byte of the good bundle. The offsets used below follow from the layout: version
    // at 8, entry count at 12, length of the first name at 16, the name "a" at 20, its kind at 21,
    // size at 22, compression at 30 and stored size at 31.
    auto with = [&good](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        std::string name;
        Bytes bytes;
        std::string error;
    };
    // The body of `good` is 3 bytes, all from "a", as "dir/b" is empty; hence 2 after cutting one
    // byte and 4 after adding one. Cutting the file to 20 bytes ends it right before the first
    // entry's name.
    const Case cases[] = {
        {"empty", {}, "bundle: not a bundle (bad magic)"},
        {"wrong magic", with(0, 'X'), "bundle: not a bundle (bad magic)"},
        {"unknown version", with(8, 9), "bundle: format 9 is not supported (this build reads 1 to 2)"},
        {"version zero", with(8, 0), "bundle: format 0 is not supported"},
        {"truncated table", {good.begin(), good.begin() + 20}, "bundle: truncated entry table at entry 0"},
        {"truncated body",
         {good.begin(), good.end() - 1},
         "bundle: the body holds 2 bytes, the table lists 3"},
        {"trailing bytes",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "the body holds 4 bytes"},
        {"huge entry", RawBundle(1, {{"a", std::uint64_t{1} << 56, {1, 2, 3}}}),
         "entry \"a\" is larger than the bundle"},
        {"unknown kind", with(21, 7), "entry \"a\" has an unknown kind 7"},
        {"unknown compression", with(30, 7), "entry \"a\" has an unknown compression 7"},
        {"stored size differs", with(31, 2), "entry \"a\" is not compressed but stores 2 bytes of 3"},
        {"version one table", RawBundle(1, {{"a", 3, {1, 2}}}), "the body holds 2 bytes, the table lists 3"},
    };
    // The expected text is searched for inside the error, so a case may give just the part that
    // matters to it.
    for (const Case& test : cases) {
        auto parsed = assets::BundleArchive::Parse(test.bytes);
        ASSERT_FALSE(parsed.Ok()) << test.name;
        EXPECT_NE(parsed.Error().find(test.error), std::string::npos) << test.name << ": " << parsed.Error();
    }
}

// A compressed entry that cannot become what the table says fails the bundle's load with a line that names
// the entry; nothing is decompressed past the table's size, and a size the frames do not hold is never
// allocated.
TEST(BundleArchive, RefusesBrokenCompressedEntries) {
    const Bytes text = GameText(1000);
    const Bytes frame = Frame(text);
    auto compressedEntry = assets::CompressEntry(GameText(200 * 1024), {3});
    ASSERT_TRUE(compressedEntry.has_value());
    Bytes badChecksum = *compressedEntry;
    badChecksum.back() ^= 0xff;
    struct Case {
        std::string name;
        RawEntry entry;
        std::string error;
    };
    const Case cases[] = {
        {"truncated frame",
         {"e", text.size(), Bytes(frame.begin(), frame.end() - 5), 1},
         "bundle: entry \"e\": not zstd frames, or truncated ones"},
        {"not zstd", {"e", 8, {1, 2, 3, 4, 5, 6, 7, 8}, 1}, "bundle: entry \"e\": not zstd frames"},
        {"frames hold more",
         {"e", text.size() - 1, frame, 1},
         "bundle: entry \"e\": the frames hold 1000 bytes, the table says 999"},
        {"frames hold less",
         {"e", text.size() + 1, frame, 1},
         "bundle: entry \"e\": the frames hold 1000 bytes, the table says 1001"},
        {"table claims a terabyte",
         {"e", std::uint64_t{1} << 40, frame, 1},
         "the frames hold 1000 bytes, the table says 1099511627776"},
        {"frame without its size",
         {"e", text.size(), Frame(text, false), 1},
         "bundle: entry \"e\": the zstd frames do not say their size"},
        {"damaged frame", {"e", 200 * 1024, badChecksum, 1}, "bundle: entry \"e\": bad zstd data ("},
    };
    for (const Case& test : cases) {
        RawEntry fine{"fine", 3, {7, 8, 9}};
        auto parsed = assets::BundleArchive::Parse(RawBundle(2, {fine, test.entry}));
        ASSERT_FALSE(parsed.Ok()) << test.name;
        EXPECT_NE(parsed.Error().find(test.error), std::string::npos) << test.name << ": " << parsed.Error();
    }
}

} // namespace

} // namespace zorvik
