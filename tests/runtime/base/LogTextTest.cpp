/*
 * Feeds text with control bytes, malformed UTF-8 and too much length to the log's text helpers and
 * compares the exact bytes that come out. The parameterised cases call the escaping function
 * directly. The log tests go through the public log calls and read the result back from a
 * recorder, which must exist before the line is logged. The last test covers the prefix helper,
 * which cuts on its own and needs no log.
 */
#include "runtime/base/LogText.h"

#include "support/LogRecorder.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, ControlBytesBecomeEscapes) {
    EXPECT_EQ(base::EscapeControlCharacters(GetParam().text), GetParam().shown);
}

// A backslash pair in an expected text is a literal backslash, so one ESC byte becomes the four
// characters \x1b. Text that already holds those four characters passes unchanged, so escaped
// output does not show which of the two it came from. NulAndDel gives its length because a plain
// literal would end at the NUL, and C1Csi is split because the hex escape would otherwise swallow
// the digits 31.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeTest,
    ::testing::Values(EscapeCase{"Plain", "资源版本 1.0.3 ok", "资源版本 1.0.3 ok"},
                      EscapeCase{"EscapeSequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
                      EscapeCase{"LineBreaks", "one\r\ntwo\ttab", "one\\x0d\\x0atwo\\x09tab"},
                      EscapeCase{"NulAndDel", std::string("x\0y\x7f", 4), "x\\x00y\\x7f"},
                      EscapeCase{"C1Csi",
                                 "a\xc2\x9b"
                                 "31mb",
                                 "a\\xc2\\x9b31mb"},
                      EscapeCase{"LatinAboveC1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
                      EscapeCase{"LoneContinuation", "\x9b", "\\x9b"},
                      EscapeCase{"CutCharacter", "\xe4\xb8", "\\xe4\\xb8"},
                      EscapeCase{"Overlong", "\xc0\x9b", "\\xc0\\x9b"},
                      EscapeCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      EscapeCase{"AlreadyEscaped", "\\x1b", "\\x1b"},
                      // Embeddings and overrides, isolates; their neighbours stay.
                      EscapeCase{"RightToLeftOverride", "exe.\xe2\x80\xaetxt", "exe.\\xe2\\x80\\xaetxt"},
                      EscapeCase{"Embeddings", "\xe2\x80\xaa\xe2\x80\xad", "\\xe2\\x80\\xaa\\xe2\\x80\\xad"},
                      EscapeCase{"Isolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},
                      EscapeCase{"Neighbours", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
                                 "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"}),
    [](const auto& info) { return info.param.name; });

TEST(LogTest, EverySinkGetsTheEscapedLine) {
    testing_support::LogRecorder log;
    // The trailing newline is escaped like other control bytes, so the message stays one recorded
    // line.
    base::Log::Warning("name \x1b]0;owned\x07 here\n");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, "name \\x1b]0;owned\\x07 here\\x0a");
}

TEST(LogTest, AnOverlongLineIsCutAtTheLimit) {
    testing_support::LogRecorder log;
    base::Log::Info(std::string(5000, 'x'));
    // 1000 bytes are under the limit of 1024, but escaped they would take 4000. The limit
    // therefore applies to the escaped text, while the note still reports the 1000 bytes that were
    // passed in.
    base::Log::Info(std::string(1000, '\x1b'));
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0].text, std::string(1024, 'x') + "… (a line of 5000 bytes, cut)");
    EXPECT_TRUE(log.Lines()[1].text.starts_with("\\x1b\\x1b"));
    EXPECT_TRUE(log.Lines()[1].text.ends_with("… (a line of 1000 bytes, cut)"));
    EXPECT_LT(log.Lines()[1].text.size(), 1100u);
}

TEST(ShortPrefixTest, LongTextIsCutAtACharacterAndSaysHowMuchIsLeft) {
    EXPECT_EQ(base::ShortPrefix("1.0.3", 8), "1.0.3");
    EXPECT_EQ(base::ShortPrefix(std::string(100, 'a'), 4), "aaaa… (96 more bytes)");
    // "版" is three bytes; a cut inside it goes back to its start.
    EXPECT_EQ(base::ShortPrefix("a版本", 2), "a… (6 more bytes)");
}

} // namespace

} // namespace zorvik
