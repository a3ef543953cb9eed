#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/download/PatchApplier.h"
#include "runtime/assets/download/Sha256.h"
#include "support/GameTable.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zorvik {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Uncompressed: patches between files as stored are for bundles whose stored bytes are their plain ones (a
// compressed bundle's patches are made over its plain entries).
Bytes BundleOf(const Bytes& table) {
    assets::BundleWriter writer({assets::BundleCompression::Method::None});
    writer.Add("Table", assets::AssetKind::RawFile, table);
    return writer.Finish();
}

// Gives each test a folder of its own, in which Apply keeps the files "old" and "new" and replaces
// them on each call.
class PatchTest : public ::testing::Test {
public:
    // Applies `patch` in pieces of `piece` bytes onto the old file; the new file's bytes, or the first error.
    base::Result<Bytes> Apply(const Bytes& old, const Bytes& patch, std::uint64_t newSize,
                              std::size_t piece = 4096) {
        testing_support::WriteText(_folder / "old", {reinterpret_cast<const char*>(old.data()), old.size()});
        // The open below does not truncate, so a longer file left by an earlier call would keep
        // its tail and spoil the comparison.
        std::filesystem::remove(_folder / "new");
        int output = ::open((_folder / "new").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // The descriptor is closed right after Open, before any patch bytes are fed, so the
        // applier has to write through a handle of its own.
        auto applier = assets::download::PatchApplier::Open(_folder / "old", output, newSize);
        ::close(output);
        if (!applier.Ok())
            return base::Result<Bytes>::Fail(applier.Error());
        for (std::size_t at = 0; at < patch.size(); at += piece) {
            // The last piece is cut to what remains: 10 bytes in pieces of 4 arrive as 4, 4 and 2.
            auto bytes = std::as_bytes(std::span(patch).subspan(at, std::min(piece, patch.size() - at)));
            if (auto status = (*applier)->Feed(bytes); !status.Ok())
                return base::Result<Bytes>::Fail(status.Error());
        }
        // Feed cannot know that no more bytes will come, so a patch that stops too soon can be
        // told apart only here.
        auto digest = (*applier)->Finish();
        if (!digest.Ok())
            return base::Result<Bytes>::Fail(digest.Error());
        // The applier is destroyed before the file is read, so the bytes compared are those it
        // finally leaves on disk.
        applier->reset();
        std::string file = testing_support::ReadText(_folder / "new");
        Bytes made(file.begin(), file.end());
        EXPECT_EQ(digest.Value(), assets::download::Sha256Hex(made)) << "the digest is the made file's";
        return made;
    }

    testing_support::TempFolder _folder;
};

// A few scattered edits make a small patch, which makes the new file exactly, in whatever pieces it arrives.
TEST_F(PatchTest, ScatteredEditsMakeASmallPatchThatMakesTheNewFile) {
    Bytes table = testing_support::GameTable(2 << 20);
    Bytes old = BundleOf(table);
    for (std::size_t at : {50'000u, 750'000u, 1'000'000u, 1'950'000u})
        for (std::size_t i = 0; i < 200; ++i)
            table[at + i] = 'x';
    table.insert(table.begin() + 1'500'000, {'n', 'e', 'w', '\n'});
    Bytes updated = BundleOf(table);
    Bytes patch = assets::download::MakePatch(old, updated);
    EXPECT_LT(patch.size(), updated.size() / 10) << patch.size() << " of " << updated.size();
    for (std::size_t piece : {std::size_t{1}, std::size_t{4096}, patch.size()}) {
        auto made = Apply(old, patch, updated.size(), piece);
        ASSERT_TRUE(made.Ok()) << made.Error();
        EXPECT_EQ(*made, updated);
    }
}

// A patch that cannot make the new file fails with its line; nothing it made may be taken for the file.
TEST_F(PatchTest, BrokenPatchesFailWithTheirLine) {
    Bytes old = BundleOf(testing_support::GameTable(300'000));
    Bytes table = testing_support::GameTable(300'000);
    table[150'000] = '!';
    Bytes updated = BundleOf(table);
    Bytes patch = assets::download::MakePatch(old, updated);
    Bytes otherOld = BundleOf(testing_support::GameTable(300'000, 99));
    auto damaged = patch;
    damaged[damaged.size() / 2] ^= 0x55;
    auto trailing = patch;
    trailing.push_back(0);
    struct Case {
        std::string name;
        Bytes old;
        Bytes patch;
        std::uint64_t newSize;
        std::string error;
    };
    const Case cases[] = {
        {"truncated", old, Bytes(patch.begin(), patch.end() - 7), updated.size(),
         "the patch ends early, after "},
        {"damaged", old, damaged, updated.size(), "the patch is damaged ("},
        {"another old file", otherOld, patch, updated.size(), "the patch is damaged ("},
        {"new file larger", old, patch, updated.size() + 1, "the patch makes "},
        {"new file smaller", old, patch, updated.size() - 1, "the patch makes more than the "},
        {"bytes after the end", old, trailing, updated.size(), "the patch goes on past its end"},
        {"no old file", {}, patch, updated.size(), "beyond what a patch covers"},
        {"not a patch", old, Bytes(1000, 7), updated.size(), "the patch is damaged ("},
    };
    for (const Case& test : cases) {
        auto made = Apply(test.old, test.patch, test.newSize, 1000);
        ASSERT_FALSE(made.Ok()) << test.name;
        EXPECT_NE(made.Error().find(test.error), std::string::npos) << test.name << ": " << made.Error();
    }
}

// Pins the edges: a patch of exactly half the full size is still worth it and 51 of 100 is not. An
// old size of 0 cannot be patched, and a new size of 1 GiB is accepted while one byte more is
// refused.
TEST(PatchLimits, SharesAndSizes) {
    EXPECT_TRUE(assets::download::PatchLimits::WorthIt(50, 100));
    EXPECT_FALSE(assets::download::PatchLimits::WorthIt(51, 100));
    EXPECT_TRUE(assets::download::PatchLimits::CanPatch(1, std::uint64_t{1} << 30));
    EXPECT_FALSE(assets::download::PatchLimits::CanPatch(0, 10));
    EXPECT_FALSE(
        assets::download::PatchLimits::CanPatch(std::uint64_t{1} << 30, (std::uint64_t{1} << 30) + 1));
}

} // namespace

} // namespace zorvik
