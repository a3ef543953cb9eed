#include "runtime/base/Utf8.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

// The code points of `text` in hex, as the decoder gives them.
std::string Decoded(std::string_view text) {
    std::string points;
    for (std::size_t pos = 0; pos < text.size();)
        points +=
            fmt::format("{}{:x}", points.empty() ? "" : " ", std::uint32_t(base::DecodeUtf8(text, pos)));
    return points;
}

TEST(Utf8, DecodesEachMaximalSubpartOfMalformedInputAsOneReplacement) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\u00e9\u4e2d\U0001F600", "61 e9 4e2d 1f600"},
        {std::string("\0", 1), "0"},
        {"\xc0\x80", "fffd fffd"},                   // C0 never starts a sequence: the overlong NUL is two
        {"\xc1\xbf", "fffd fffd"},                   // nor does C1
        {"\xe0\x80\x80", "fffd fffd fffd"},          // overlong: after E0 the next byte must be A0..BF
        {"\xed\xa0\x80", "fffd fffd fffd"},          // a surrogate: after ED the next byte must be 80..9F
        {"\xf4\x90\x80\x80", "fffd fffd fffd fffd"}, // past U+10FFFF
        {"\xf5\x80", "fffd fffd"},                   // F5..FF never start a sequence
        {"\x80\xbf", "fffd fffd"},                   // lone continuation bytes
        {"\xe4\xb8", "fffd"},                        // a character cut off at the end is one
        {"\xe4\xb8\x41", "fffd 41"},                 // ... and so is one cut off by the next character
        {"\xf0\x9f\x98\x41", "fffd 41"},
        // The example of the Unicode standard's chapter on conformance (U+FFFD substitution).
        {"\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64", "61 fffd fffd fffd 62 fffd 63 fffd fffd 64"},
    };
    for (const auto& [text, points] : cases)
        EXPECT_EQ(Decoded(text), points) << fmt::format("{:02x}", fmt::join(text, " "));
}

TEST(Utf8, TheWellFormedLengthTellsAnEncodedReplacementFromMalformedInput) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},       {"ab", 1},       {"\u4e2d!", 3},  {"\U0001F600", 4},
        {"\ufffd", 3}, {"\xe4\xb8", 0}, {"\xc0\x80", 0},
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(base::WellFormedUtf8Length(text), length) << fmt::format("{:02x}", fmt::join(text, " "));
}

TEST(Utf8, EncodingWhatWasDecodedGivesTheTextBack) {
    const std::string text = "\x7f\u0080\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010FFFF";
    std::string again;
    for (std::size_t pos = 0; pos < text.size();)
        base::AppendUtf8(base::DecodeUtf8(text, pos), again);
    EXPECT_EQ(again, text);
}

} // namespace

} // namespace zorvik
