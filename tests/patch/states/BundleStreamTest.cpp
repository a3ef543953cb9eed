#include "patch/states/BundleStream.h"

#include "patch/states/FsmInitialize.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/base/NotImplementedError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zorvik {

namespace {

using testing_support::TempFolder;

// Byte i is (i * 31 + 7) mod 256: 7, 38, 69 and so on, with i = 9 wrapping from 286 to 30. Because
// 31 is odd, the pattern repeats only after 256 bytes, so data shifted by 1 to 255 places does not
// match.
std::vector<std::uint8_t> Plain(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

// The plain bytes as the content build stores them, in a read-only file like the app's built-in files.
std::filesystem::path WriteEncrypted(const TempFolder& folder, const std::vector<std::uint8_t>& plain) {
    std::string stored(plain.begin(), plain.end());
    // XOR with the same key is its own inverse, so the stream gets the plain bytes back by
    // applying KEY once more.
    for (auto& byte : stored)
        byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ BundleStream::KEY);
    std::filesystem::path path = folder / "bundle";
    testing_support::WriteText(path, stored);
    ::chmod(path.c_str(), 0444);
    return path;
}

TEST(BundleStream, ReadAtTheEndReturnsZeroAndTouchesNothing) {
    TempFolder folder;
    BundleStream stream(WriteEncrypted(folder, Plain(300)), assets::FileMode::Open);
    stream.Seek(0, assets::SeekOrigin::End);
    // The filler makes a stray write visible: decrypting the whole buffer instead of the zero
    // bytes read would change it.
    std::vector<std::uint8_t> buffer(1024, 0x5c);
    EXPECT_EQ(stream.Read(buffer, 0, 1024), 0);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(1024, 0x5c));
}

TEST(BundleStream, ReadsDeliverPlainBytesOnlyWhereAsked) {
    TempFolder folder;
    auto plain = Plain(5000);
    BundleStream stream(WriteEncrypted(folder, plain), assets::FileMode::Open);

    std::vector<std::uint8_t> buffer(1024, 0);
    ASSERT_EQ(stream.Read(buffer, 0, 1024), 1024);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), plain.begin()));

    // The second read continues at file position 1024 and may write only to buffer indexes 200 to
    // 299. Index 200 must hold plain[1024] and index 299 plain[1123], which leaves the position at
    // 1124.
    std::vector<std::uint8_t> marked(1024, 0xee);
    ASSERT_EQ(stream.Read(marked, 200, 100), 100);
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (i >= 200 && i < 300)
            ASSERT_EQ(marked[i], plain[1024 + i - 200]) << i;
        else
            ASSERT_EQ(marked[i], 0xee) << "byte " << i << " outside 200-299 changed";
    }
    EXPECT_EQ(stream.Position(), 1124);
    EXPECT_EQ(stream.Length(), 5000);
}

TEST(BundleStream, AnyMixOfReadSizesYieldsThePlainBytes) {
    TempFolder folder;
    auto plain = Plain(3 * 1024 * 1024 + 77);
    BundleStream stream(WriteEncrypted(folder, plain), assets::FileMode::Open);
    std::vector<std::uint8_t> read(plain.size());
    // The small odd sizes move later reads off round positions: after 1 and 3 bytes the 1024-byte
    // read starts at 4, and after 8 more the 9-byte read starts at 1036. If every read is filled,
    // the first nine sizes add up to 1053781, so the last one is cut from 2097152 to the remaining
    // 2092024 bytes.
    const std::size_t sizes[] = {1, 3, 1024, 8, 9, 31, 33, 1 << 20, 4096, 1 << 21};
    std::size_t done = 0;
    for (std::size_t turn = 0; done < read.size(); ++turn) {
        auto count = static_cast<std::int32_t>(std::min(sizes[turn % std::size(sizes)], read.size() - done));
        std::int32_t got = stream.Read(read, static_cast<std::int32_t>(done), count);
        // A read of zero bytes before the end would keep this loop running forever, so it ends the
        // test.
        ASSERT_GT(got, 0);
        done += static_cast<std::size_t>(got);
    }
    EXPECT_EQ(read, plain);
}

TEST(BundleStream, OpensReadOnlyAndReportsAMissingFile) {
    TempFolder folder;
    auto path = WriteEncrypted(folder, Plain(10));
    BundleStream stream(path, assets::FileMode::Open);
    EXPECT_TRUE(stream.CanRead());
    EXPECT_FALSE(stream.CanWrite()) << "a read-write open fails on read-only built-in files";
    EXPECT_THROW(BundleStream(folder / "missing", assets::FileMode::Open), assets::FileStreamError);
}

TEST(GameDecryptionServices, AnswersAsTheContentBuildExpects) {
    TempFolder folder;
    auto path = WriteEncrypted(folder, Plain(2000));
    FsmInitialize::GameDecryptionServices services;
    // The offset is the same 32 for any bundle, even with an empty name and path, so the answer
    // cannot depend on opening the file.
    for (const assets::DecryptFileInfo& info :
         {assets::DecryptFileInfo{"a", "/x/y"}, assets::DecryptFileInfo{"", ""},
          assets::DecryptFileInfo{"scenes", path.string()}})
        EXPECT_EQ(services.LoadFromFileOffset(info), 32u);
    EXPECT_EQ(services.GetManagedReadBufferSize(), 1024u);
    EXPECT_THROW((void)services.LoadFromMemory({"scenes", path.string()}), base::NotImplementedError);

    // Only the path decides which file is opened; the bundle name matches nothing on disk.
    auto stream = services.LoadFromStream({"ignored name", path.string()});
    ASSERT_NE(dynamic_cast<BundleStream*>(stream.get()), nullptr);
    std::vector<std::uint8_t> first(16);
    ASSERT_EQ(stream->Read(first, 0, 16), 16);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), Plain(16).begin()));
    EXPECT_THROW((void)services.LoadFromStream({"b", (folder / "none").string()}), assets::FileStreamError);
}

// Starts 0 to 8 cover each offset within an eight-byte word and the first one of the next, and
// lengths grow in steps of 13 from zero. Bytes before and after the span must keep their plain
// value, which catches a routine that works on whole words and runs past either end.
TEST(XorInPlace, MatchesAByteLoopAtEveryLengthAndAlignment) {
    auto plain = Plain(200);
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t length = 0; start + length <= plain.size(); length += 13) {
            auto bytes = plain;
            XorInPlace(std::span(bytes).subspan(start, length), 0x3c);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                ASSERT_EQ(bytes[i], i >= start && i < start + length ? plain[i] ^ 0x3c : plain[i]);
        }
}

} // namespace

} // namespace zorvik
