/*
 * Checks the SHA-256 code against known digests by three routes: in one call, in pieces, and from
 * a file. Further tests cover the error for a file that cannot be opened and the handling of
 * digests as text.
 */
#include "runtime/assets/download/Sha256.h"

#include "DownloadTesting.h"

#include <fstream>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

using assets::download::Sha256;
using assets::download::Sha256Hex;
using assets::download::Sha256HexOfFile;

// Only a view: the string must outlive it. A temporary, as in BytesOf("abc"), lasts until the end
// of the full expression, long enough for the hash call around it.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
    std::string bytes;
    const char* digest;
};

// The published test vectors, and a file of three read blocks and a bit, so that the block loop is crossed.
TEST(Sha256Test, OneShotIncrementalAndFileHashesAgreeWithTheKnownDigests) {
    const std::string large = download_testing::Content((3 << 20) + 5, 7);
    const std::vector<Vector> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    testing_support::TempFolder dir;
    for (const Vector& vector : vectors) {
        SCOPED_TRACE(vector.bytes.size());
        EXPECT_EQ(Sha256Hex(BytesOf(vector.bytes)), vector.digest);

        Sha256 hash;
        // The split falls at a third: "abc" goes in as 1 and 2 bytes, the 56-byte text as 18 and
        // 38, and the empty one as two empty updates.
        hash.Update(std::as_bytes(std::span(vector.bytes.data(), vector.bytes.size() / 3)));
        hash.Update(std::as_bytes(std::span(vector.bytes).subspan(vector.bytes.size() / 3)));
        EXPECT_EQ(hash.FinishHex(), vector.digest);
        hash.Reset();
        // With no update since the reset, the result must be the digest of empty input, which is
        // the first vector.
        EXPECT_EQ(hash.FinishHex(), vectors[0].digest) << "a reset hash starts anew";

        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is hashed.
        std::ofstream(dir.Path() / "file", std::ios::binary | std::ios::trunc) << vector.bytes;
        auto ofFile = Sha256HexOfFile(dir.Path() / "file");
        ASSERT_TRUE(ofFile.Ok()) << ofFile.Error();
        EXPECT_EQ(ofFile.Value(), vector.digest);
    }
    std::ofstream(dir.Path() / "large", std::ios::binary) << large;
    // There is no published digest for this content, so the file's hash is compared with the
    // one-call hash, checked above.
    EXPECT_EQ(Sha256HexOfFile(dir.Path() / "large").Value(), Sha256Hex(BytesOf(large)));
}

TEST(Sha256Test, AMissingFileIsAnErrorThatNamesIt) {
    auto hash = Sha256HexOfFile("/nonexistent/zorvik/file");
    ASSERT_FALSE(hash.Ok());
    EXPECT_EQ(hash.Error(), "cannot open /nonexistent/zorvik/file: No such file or directory");
}

TEST(Sha256Test, DigestTextsAreCheckedAndComparedWithoutCase) {
    // The digest of "abc" in capitals, while Sha256Hex gives small letters.
    const std::string digest = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    EXPECT_TRUE(assets::download::IsSha256Hex(digest));
    EXPECT_FALSE(assets::download::IsSha256Hex(digest.substr(1)));
    // Still 64 characters, so only the "g" can be the reason for refusal; the line before tests
    // the length alone.
    EXPECT_FALSE(assets::download::IsSha256Hex(digest.substr(1) + "g"));
    EXPECT_TRUE(assets::download::SameDigest(digest, Sha256Hex(BytesOf("abc"))));
    EXPECT_FALSE(assets::download::SameDigest(digest, Sha256Hex(BytesOf("abd"))));
    EXPECT_FALSE(assets::download::SameDigest(digest, digest.substr(1)));
}

} // namespace

} // namespace zorvik
