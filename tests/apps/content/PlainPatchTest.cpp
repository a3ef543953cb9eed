/*
 * Checks patches over plain bytes end to end, from two bundles made in memory to the file a sink
 * builds on disk. StoredBundle makes the old and the updated bundle, MakePatch turns the pair into
 * a patch, and Apply feeds that patch to a PlainPatchSink beside the old file and reads the
 * outcome back. One test expects the made file to equal the updated bundle byte for byte; the
 * other damages one input at a time and checks the error text. The helpers share one temporary
 * folder and fixed file names.
 */
#include "PatchWriter.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/PlainPatchSink.h"
#include "runtime/assets/download/IoPool.h"
#include "runtime/assets/download/Sha256.h"
#include "support/GameTable.h"

#include <cstring>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

namespace fs = std::filesystem;
using assets::BundleStorage;
using PlainBytes = std::vector<std::uint8_t>;

struct PlainAsset {
    std::string location;
    PlainBytes bytes;
};

// A bundle file as the build stores it.
PlainBytes StoredBundle(const std::vector<PlainAsset>& assets, BundleStorage storage, int level = 12) {
    assets::BundleWriter writer({assets::BundleCompression::Method::Zstd, level});
    for (const PlainAsset& asset : assets)
        writer.Add(asset.location, assets::AssetKind::RawFile, asset.bytes);
    PlainBytes bytes = writer.Finish();
    // The key goes over the finished file, so the bundle's own header is masked too. XOR undoes
    // itself: the same pass again would give the plain bundle back.
    if (storage == BundleStorage::Stream)
        for (auto& byte : bytes)
            byte ^= zorvik::BundleKey;
    // The plain bundle moves back by 32 bytes: 8 bytes of marker, copied without the string's
    // terminating zero, then 24 zeros. Byte 0 of the bundle ends up at byte 32 of the file.
    if (storage == BundleStorage::Offset) {
        PlainBytes header(32, 0);
        std::memcpy(header.data(), "ZVOFFSET", 8);
        bytes.insert(bytes.begin(), header.begin(), header.end());
    }
    return bytes;
}

class PlainPatchTest : public ::testing::Test {
public:
    // The size is passed along with the pointer because bundle bytes can hold zeros, which would
    // end a C string early.
    fs::path Write(const std::string& name, const PlainBytes& bytes) {
        testing_support::WriteText(_folder / name,
                                   {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return _folder / name;
    }

    // The patch from `old` to `updated` as the build makes it; `level` is the codec the patch asks for.
    PlainBytes MakePatch(const PlainBytes& old, BundleStorage oldStorage, const PlainBytes& updated,
                         BundleStorage storage, int level = 12) {
        fs::path newFile = Write("new.bundle", updated);
        // The level here is independent of the one `updated` was really compressed with; the
        // "another codec" case relies on the two differing.
        content::NewBundle bundle{
            "b", "", newFile, updated.size(), storage, {assets::BundleCompression::Method::Zstd, level}};
        auto patch = content::MakePlainPatch(Write("old.bundle", old), oldStorage, bundle);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this method has one
        // to return. Success takes two layers, a result without error and a patch inside it; if
        // either is missing, the test is marked failed and the caller gets empty bytes.
        EXPECT_TRUE(patch.Ok()) << patch.Error();
        EXPECT_TRUE(patch.Ok() && patch->has_value()) << "worth a patch";
        return patch.Ok() && *patch ? **patch : PlainBytes();
    }

    // Applies `patch` in pieces of `piece` bytes onto `old`, as the downloader does, listed with `patchSha`
    // and as made from the file of SHA-256 `from` (by default both of the bytes given); the made file, or the
    // sink's error.
    base::Result<PlainBytes> Apply(const PlainBytes& old, const PlainBytes& patch, const PlainBytes& updated,
                                   std::size_t piece, const std::string& patchSha = {},
                                   const std::string& from = {}) {
        fs::path oldFile = Write("cached.bundle", old);
        assets::download::DownloadFile file{"", "made.bundle", static_cast<std::int64_t>(updated.size()),
                                            assets::download::Sha256Hex(updated)};
        file.patch =
            assets::download::DownloadPatch{"",
                                            "p.plain.patch",
                                            static_cast<std::int64_t>(patch.size()),
                                            patchSha.empty() ? assets::download::Sha256Hex(patch) : patchSha,
                                            oldFile,
                                            from.empty() ? assets::download::Sha256Hex(old) : from,
                                            true};
        assets::download::IoPool pool(3);
        // A test calls Apply many times in one folder, so a file left by the case before could
        // otherwise pass for this one's result.
        fs::remove(_folder / "made.bundle");
        // The job runner holds `pool` by reference, so the pool is declared first and outlives the
        // sink.
        assets::PlainPatchSink sink(_folder / ".patched" / "made.bundle", _folder / "made.bundle", file,
                                    [&pool](std::size_t count, const std::function<void(std::size_t)>& job) {
                                        pool.ForEach(count, job);
                                    });
        sink.Begin(0);
        // The last piece is cut to what remains: 2500 bytes in pieces of 1000 go as 1000, 1000 and
        // 500. `piece` must not be zero, or `at` would never advance.
        for (std::size_t at = 0; at < patch.size() && !sink.Broken(); at += piece)
            sink.Write(std::as_bytes(std::span(patch).subspan(at, std::min(piece, patch.size() - at))));
        // Finish is called for a broken sink too, with a non-empty error, so the check below
        // covers failed runs as well.
        auto outcome = sink.Finish(sink.Broken() ? "the file cannot be written" : "", true);
        EXPECT_TRUE(fs::is_empty(_folder / ".patched")) << "no temporary file stays";
        if (!outcome.committed)
            return base::Result<PlainBytes>::Fail(outcome.error);
        std::string made = testing_support::ReadText(_folder / "made.bundle");
        return PlainBytes(made.begin(), made.end());
    }

    testing_support::TempFolder _folder;
};

// Scattered edits, an asset added and the storage ways: the patch carries the changed bytes, and the sink
// makes the new file byte for byte, in whatever pieces the patch arrives.
TEST_F(PlainPatchTest, MakesTheNewFileExactlyFromTheOldOnesPlainBytes) {
    const PlainBytes rows = testing_support::GameTable(1536 << 10);
    PlainBytes edited = rows;
    // Edits land at 1000, 41'000, 81'000 and so on. They overwrite in place, so the table keeps
    // its length, and the bound of 40 leaves room for the 9 bytes copied.
    for (std::size_t at = 1000; at + 40 < edited.size(); at += 40'000)
        std::memcpy(edited.data() + at, "price 999", 9);
    struct Case {
        std::string name;
        std::vector<PlainAsset> old;
        BundleStorage oldStorage;
        std::vector<PlainAsset> updated;
        BundleStorage storage;
    };
    const Case cases[] = {
        {"scattered edits", {{"t", rows}}, BundleStorage::Plain, {{"t", edited}}, BundleStorage::Plain},
        {"stream to offset", {{"t", rows}}, BundleStorage::Stream, {{"t", edited}}, BundleStorage::Offset},
        {"an asset added",
         {{"t", rows}},
         BundleStorage::Stream,
         {{"t", rows}, {"u", testing_support::GameTable(20'000, 3)}},
         BundleStorage::Stream},
    };
    for (const Case& test : cases) {
        PlainBytes old = StoredBundle(test.old, test.oldStorage);
        PlainBytes updated = StoredBundle(test.updated, test.storage);
        PlainBytes patch = MakePatch(old, test.oldStorage, updated, test.storage);
        // The patch must stay under a tenth of the new file: for 500'000 bytes, below 50'000.
        EXPECT_LT(patch.size() * 10, updated.size()) << test.name << ": " << patch.size();
        // The unchanged asset's frames are copied from the old file, not encoded again.
        auto head = assets::DecodePlainPatchHead(patch);
        ASSERT_TRUE(head.Ok() && head->has_value()) << test.name;
        // Two updated assets mark the one case where "t" is left as it was; in the others "t"
        // itself is edited, so nothing may be listed as reused.
        EXPECT_EQ((*head)->Head.Reused.size(), test.updated.size() == 2 ? 2u : 0u) << test.name;
        // Small pieces make the sink carry state from one Write to the next; the second size hands
        // over the whole patch at once.
        for (std::size_t piece : {std::size_t{1000}, patch.size()}) {
            auto made = Apply(old, patch, updated, piece);
            ASSERT_TRUE(made.Ok()) << test.name << ": " << made.Error();
            EXPECT_TRUE(*made == updated) << test.name;
        }
    }
}

// Every way a patch over plain bytes can fail gives way to the whole file with a line that says why, and
// whether the old file rather than the patch is at fault.
TEST_F(PlainPatchTest, EveryFailureSaysWhyAndWhetherTheOldFileIsAtFault) {
    const PlainBytes rows = testing_support::GameTable(1536 << 10);
    PlainBytes edited = rows;
    edited[100'000] = '!';
    const PlainBytes old = StoredBundle({{"t", rows}}, BundleStorage::Plain);
    const PlainBytes updated = StoredBundle({{"t", edited}}, BundleStorage::Plain);
    const PlainBytes patch = MakePatch(old, BundleStorage::Plain, updated, BundleStorage::Plain);
    PlainBytes damagedOld = old;
    // XOR with a non-zero value is sure to change the byte, while the file's size stays the same.
    damagedOld[damagedOld.size() / 2] ^= 0x55;
    PlainBytes damagedPatch = patch;
    damagedPatch[damagedPatch.size() - 10] ^= 0x55;
    // The bundle built at level 3, its patch asking for level 12: what a launcher with another zstd meets.
    const PlainBytes otherCodec = StoredBundle({{"t", edited}}, BundleStorage::Plain, 3);
    const PlainBytes otherCodecPatch =
        MakePatch(old, BundleStorage::Plain, otherCodec, BundleStorage::Plain, 12);
    struct Case {
        std::string name;
        PlainBytes old;
        PlainBytes patch;
        PlainBytes updated;
        // The SHA-256 the patch is listed with. Left empty, Apply takes it from the patch given,
        // so the checksum matches and the failure has to come from a later check.
        std::string sha;
        // Each of these texts must occur somewhere in the error.
        std::vector<std::string> says;
    };
    const std::string patchSha = assets::download::Sha256Hex(patch);
    const Case cases[] = {
        {"damaged old file",
         damagedOld,
         patch,
         updated,
         patchSha,
         {"the old file ", "is damaged, not the patch: its SHA-256 is "}},
        {"old file not a bundle",
         PlainBytes(5000, 1),
         patch,
         updated,
         patchSha,
         {"is not a bundle this launcher reads", "is damaged, not the patch"}},
        {"damaged patch", old, damagedPatch, updated, patchSha, {"damaged ("}},
        {"truncated patch",
         old,
         PlainBytes(patch.begin(), patch.end() - 20),
         updated,
         patchSha,
         {"the patch's SHA-256 "}},
        {"not a patch over plain bytes", old, PlainBytes(100, 7), updated, {}, {"bad magic"}},
        {"another codec", old, otherCodecPatch, otherCodec, {}, {"does not encode as the build's did"}},
    };
    for (const Case& test : cases) {
        // The old file is listed with the SHA-256 of the good `old`, not of `test.old`; otherwise
        // a damaged old file would match its own listing.
        auto made =
            Apply(test.old, test.patch, test.updated, 4096, test.sha, assets::download::Sha256Hex(old));
        ASSERT_FALSE(made.Ok()) << test.name;
        for (const std::string& text : test.says)
            EXPECT_NE(made.Error().find(text), std::string::npos) << test.name << ": " << made.Error();
        // Checked both ways: the two cases with a bad old file must blame it, and the others must
        // not.
        EXPECT_EQ(made.Error().find("is damaged, not the patch") != std::string::npos,
                  test.name == "damaged old file" || test.name == "old file not a bundle")
            << test.name << ": " << made.Error();
    }
}

} // namespace

} // namespace zorvik
