/*
 * Checks the file layer beneath the asset packages on real files: buffered stream reads,
 * whole-file reads, atomic replacement and the package cache. Pattern makes the expected bytes and
 * WriteBytes puts them on disk, so a test compares what comes back with what went in. The write
 * tests look at failures from two sides, the reported result and what is left in the folder
 * afterwards. The tests share no state, since each makes its own TempFolder.
 */
#include "runtime/assets/FileStream.h"

#include "runtime/assets/AtomicFile.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/PackageCache.h"
#include "runtime/assets/download/Sha256.h"

#include <gtest/gtest.h>
#include <numeric>
#include <sys/stat.h>

namespace zorvik {

namespace {

using testing_support::TempFolder;

// The term i / 251 moves the sequence on by one after each 251 bytes, so it does not repeat with
// the 256-byte period of i * 7. Byte 0 is 0, byte 256 is 1792 + 1 cut to 1, and byte 65536 is 5. A
// piece taken from the wrong 64 KiB block therefore shows up as a difference.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // The size goes along with the pointer because the pattern holds zero bytes, its first one
    // included, and a plain C string would end there.
    testing_support::WriteText(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

TEST(FileStream, AnyMixOfReadSizesAndSeeksYieldsTheFileBytes) {
    TempFolder folder;
    // Larger than the stream's own buffer, so refills and direct reads both happen.
    auto bytes = Pattern(assets::FileStream::BufferSize * 2 + 12345);
    WriteBytes(folder / "f", bytes);
    assets::FileStream stream(folder / "f", assets::FileMode::Open, assets::FileAccess::Read,
                              assets::FileShare::Read);
    EXPECT_EQ(stream.Length(), static_cast<std::int64_t>(bytes.size()));
    std::vector<std::uint8_t> read(bytes.size());
    const std::size_t sizes[] = {1, 1024, 7, assets::FileStream::BufferSize + 3, 65536, 4095};
    std::size_t done = 0;
    for (std::size_t turn = 0; done < read.size(); ++turn) {
        // The last turn is cut to what is left, so the count does not run past the end of the
        // subspan.
        auto count = static_cast<std::int32_t>(std::min(sizes[turn % std::size(sizes)], read.size() - done));
        std::int32_t got = stream.Read(std::span(read).subspan(done), 0, count);
        // A read may give fewer bytes than asked, so done moves on by got. A 0 before the end
        // would leave done where it is and the loop would not finish, hence ASSERT and not EXPECT.
        ASSERT_GT(got, 0);
        done += static_cast<std::size_t>(got);
    }
    EXPECT_EQ(read, bytes);
    std::uint8_t byte = 0;
    // Reading at the end of the file is no error: it returns 0.
    EXPECT_EQ(stream.Read({&byte, 1}, 0, 1), 0);
    // The stream has just reported its end, so this also shows that a seek makes it readable
    // again.
    stream.Seek(-10, assets::SeekOrigin::End);
    ASSERT_EQ(stream.Read({&byte, 1}, 0, 1), 1);
    EXPECT_EQ(byte, bytes[bytes.size() - 10]);
    // Offset 1 plus count 1 needs two bytes of a one-byte array. The range is checked against the
    // caller's array, whatever the file still holds.
    EXPECT_THROW((void)stream.Read({&byte, 1}, 1, 1), std::out_of_range);
}

TEST(FileStream, ReadWriteOpenFailsOnAReadOnlyFileWhereReadOnlyOpens) {
    TempFolder folder;
    WriteBytes(folder / "f", Pattern(10));
    ::chmod((folder / "f").c_str(), 0444);
    // Root passes over permission bits, so the refusal can be seen only as another user. The form
    // with two arguments asks for write access too, which mode 0444 denies.
    if (::geteuid() != 0) {
        EXPECT_THROW(assets::FileStream(folder / "f", assets::FileMode::Open), assets::FileStreamError);
    }
    assets::FileStream reader(folder / "f", assets::FileMode::Open, assets::FileAccess::Read,
                              assets::FileShare::Read);
    EXPECT_EQ(reader.Length(), 10);
    EXPECT_THROW(assets::FileStream(folder / "missing", assets::FileMode::Open), assets::FileStreamError);
    // POSIX lets a folder be opened for reading, so the stream has to find out for itself that
    // this is no regular file.
    EXPECT_THROW(assets::FileStream(folder.Path(), assets::FileMode::Open, assets::FileAccess::Read,
                                    assets::FileShare::Read),
                 assets::FileStreamError);
}

TEST(ReadWholeFile, YieldsEveryByteWhateverTheSizeAgainstItsPieces) {
    TempFolder folder;
    // Around the 64 KiB pieces it reads in, and a file whose size the file system does not tell.
    for (std::size_t size : {0, 1, 65535, 65536, 65537, 3 * 65536 + 5}) {
        auto bytes = Pattern(size);
        WriteBytes(folder / "f", bytes);
        auto read = assets::ReadWholeFile(folder / "f");
        ASSERT_TRUE(read.Ok()) << size;
        EXPECT_EQ(*read, bytes) << size;
    }
    // Files under /proc report a size of 0. A reader that went by the reported size would return
    // nothing here, so it has to read on until the end.
    auto status = assets::ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(status.Ok());
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);
    EXPECT_FALSE(assets::ReadWholeFile(folder / "missing").Ok());
}

TEST(AtomicFile, AWriteReplacesTheFileWholeOrLeavesItAsItWasWithEitherFlushPolicy) {
    for (auto flush : {assets::FlushPolicy::Durable, assets::FlushPolicy::RenameOnly}) {
        SCOPED_TRACE(static_cast<int>(flush));
        TempFolder folder;
        std::vector<std::uint8_t> first = Pattern(10);
        std::vector<std::uint8_t> second = Pattern(100000);
        ASSERT_TRUE(assets::WriteFileAtomically(folder / "f", first, flush).Ok());
        ASSERT_TRUE(assets::WriteFileAtomically(folder / "f", second, flush).Ok());
        EXPECT_EQ(testing_support::ReadText(folder / "f"),
                  std::string(reinterpret_cast<const char*>(second.data()), second.size()));

        std::filesystem::create_directory(folder / "d");
        // A file cannot be renamed onto a folder, so this write gets as far as its last step and
        // then has a temporary file to clean up.
        auto ontoFolder = assets::WriteFileAtomically(folder / "d", first, flush);
        EXPECT_FALSE(ontoFolder.Ok());
        EXPECT_NE(ontoFolder.Error().find("cannot move"), std::string::npos) << ontoFolder.Error();
        // The last argument names the temporary file. Its folder does not exist, so this write
        // fails at the first step, before "f" is touched.
        auto noTemp = assets::WriteFileAtomically(folder / "f", first, flush, folder / "missing" / "f.part");
        EXPECT_EQ(noTemp.Error(), fmt::format("cannot create {}: No such file or directory",
                                              (folder / "missing" / "f.part").string()));
        EXPECT_EQ(std::filesystem::file_size(folder / "f"), second.size())
            << "a failed write changes nothing";
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            left.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no set order.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"d", "f"})) << "no temporary file is left behind";
    }
}

TEST(PackageCache, AFileEntersOnlyWholeAndVerified) {
    TempFolder root;
    assets::PackageCache cache(root.Path(), "DefaultPackage");
    std::vector<std::uint8_t> bytes = Pattern(100);
    std::string hash = assets::download::Sha256Hex(bytes);
    std::filesystem::path destination = cache.BundlePath("b_1.bundle");

    // Each refusal spoils one thing: first the hash is wrong and the size right, then the size is
    // 99 and the hash right.
    EXPECT_FALSE(cache.WriteVerified(destination, bytes, 100, std::string(64, '0')).Ok());
    EXPECT_FALSE(cache.WriteVerified(destination, bytes, 99, hash).Ok());
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(!std::filesystem::exists(cache.TempFolder()) || std::filesystem::is_empty(cache.TempFolder()))
        << "a refused file leaves nothing behind";

    ASSERT_TRUE(cache.WriteVerified(destination, bytes, 100, hash).Ok());
    EXPECT_TRUE(cache.HasBundle({"b", "b_1.bundle", 100, hash, assets::BundleStorage::Plain, {}}));
    EXPECT_FALSE(cache.HasBundle({"b", "b_1.bundle", 101, hash, assets::BundleStorage::Plain, {}}));
}

TEST(PackageCache, NamesNeverLeadOutOfTheCache) {
    TempFolder root;
    assets::PackageCache cache(root / "cache", "DefaultPackage");
    EXPECT_TRUE(cache.BundlePath("../evil").empty());
    EXPECT_TRUE(cache.BundlePath("..").empty());
    EXPECT_TRUE(cache.ManifestPath("../../v").empty());
    std::vector<std::uint8_t> bytes = Pattern(3);
    EXPECT_FALSE(cache.WriteAtomically(root / "outside", bytes).Ok());
    // This path begins with the package's own folder, yet ".." takes it to cache/x, so comparing
    // the beginnings of paths would not be enough. Bytes, size and hash agree, which leaves the
    // path as the one ground for refusal.
    EXPECT_FALSE(cache
                     .WriteVerified(root / "cache" / "DefaultPackage" / ".." / "x", bytes, 3,
                                    assets::download::Sha256Hex(bytes))
                     .Ok());
    EXPECT_FALSE(std::filesystem::exists(root / "outside"));
    EXPECT_FALSE(std::filesystem::exists(root / "cache" / "x"));
    EXPECT_THROW(assets::PackageCache(root.Path(), "../up"), std::invalid_argument);
}

TEST(PackageCache, SavedVersionSurvivesAndBadOnesReadAsNone) {
    TempFolder root;
    assets::PackageCache cache(root.Path(), "DefaultPackage");
    EXPECT_FALSE(cache.ReadSavedVersion());
    ASSERT_TRUE(cache.SaveVersion("v7").Ok());
    EXPECT_EQ(cache.ReadSavedVersion(), "v7");
    // The same version again is no write (a durable one costs a flush): the file stays the one written.
    struct stat before {};
    // An atomic write renames a new file into place, which changes the inode number. The same
    // number before and after means that nothing was written.
    ASSERT_EQ(::stat(cache.VersionPath().c_str(), &before), 0);
    ASSERT_TRUE(cache.SaveVersion("v7").Ok());
    struct stat after {};
    ASSERT_EQ(::stat(cache.VersionPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_TRUE(cache.SaveVersion("v8").Ok());
    EXPECT_EQ(cache.ReadSavedVersion(), "v8");
    EXPECT_FALSE(cache.SaveVersion("../v8").Ok());
    // Writing the file directly goes round the check in SaveVersion, so reading has to check the
    // name as well.
    testing_support::WriteText(cache.VersionPath(), "../../etc");
    EXPECT_FALSE(cache.ReadSavedVersion());
}

} // namespace

} // namespace zorvik
