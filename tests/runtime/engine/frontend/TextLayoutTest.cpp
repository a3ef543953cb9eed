#include "runtime/engine/frontend/DisplayWidth.h"
#include "runtime/engine/frontend/TextCanvas.h"
#include "runtime/engine/frontend/TextFit.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using namespace engine::frontend;

TEST(DisplayWidth, CountsTerminalColumns) {
    const std::vector<std::pair<std::string, int>> cases{
        {"abc", 3},
        {"初始化游戏！", 12}, // CJK and full-width punctuation take two columns each
        {"下载2.0MB内容", 13},
        {"1.5MB/10.0MB", 12},
        {"e\u0301", 1},  // a combining accent adds nothing
        {"\uff71", 1},   // half-width katakana
        {"\xff", 1},     // malformed UTF-8 shows as one replacement character
        {"\xc0\x80", 2}, // ... for each maximal subpart
        {"\xe4\xb8", 1},
        {"\x1b[2J", 4}, // a control character is replaced, never passed through
        {"", 0},
    };
    for (const auto& [text, width] : cases)
        EXPECT_EQ(DisplayWidth(text), width) << text;
}

// Widths as terminals draw them, where the Unicode tables, the C library and terminals have differed.
TEST(DisplayWidth, CjkHangulAndEmojiTakeTheColumnsATerminalGivesThem) {
    const std::vector<std::pair<std::string, int>> cases{
        {"中文", 4},
        {"\u3000\uff01", 4},         // ideographic space and full-width punctuation
        {"\U00020000", 2},           // CJK beyond the BMP
        {"한국어", 6},               // precomposed Hangul syllables
        {"\u1112\u1161\u11ab", 2},   // the same syllable from conjoining jamo: one wide cell
        {"\u1100\u1161\ud7b0", 2},   // extended jamo vowels join it too
        {"\U0001F600\U0001F44D", 4}, // emoji
        {"\u231a", 2},               // wide since emoji got their own presentation
        {"\U0001FAF8", 2},           // newer than the C library's tables
        {"\u2764", 1},               // text presentation by default
        {"\u0915\u093f", 2},         // a Devanagari spacing vowel sign takes its column
    };
    for (const auto& [text, width] : cases)
        EXPECT_EQ(DisplayWidth(text), width) << text;
    EXPECT_EQ(Glyphs("\u1112\u1161\u11ab").size(), 1u);
}

TEST(DisplayWidth, GlyphsNeverCarryControlCharacters) {
    for (const Glyph& glyph : Glyphs("a\x1b]0;title\x07\r\nb\x7f"))
        for (unsigned char c : glyph.bytes)
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << int(c);
}

TEST(DisplayWidth, WrapsByColumnsAtSpacesOrBetweenChineseCharacters) {
    EXPECT_EQ(WrapToWidth("发现内容更新, 总计需要\n下载2.0MB内容", 14),
              (std::vector<std::string>{"发现内容更新,", "总计需要", "下载2.0MB内容"}));
    EXPECT_EQ(WrapToWidth("游戏版本过低，请前往商店下载最新版本", 11),
              (std::vector<std::string>{"游戏版本过", "低，请前往", "商店下载最", "新版本"}));
    EXPECT_EQ(WrapToWidth("hello world again", 11), (std::vector<std::string>{"hello world", "again"}));
    EXPECT_EQ(WrapToWidth("", 10), (std::vector<std::string>{""}));
    EXPECT_EQ(ClipToWidth("游戏版本过低", 5), "游戏") << "half a wide character is never shown";
}

float Columns(std::string_view line) {
    return float(DisplayWidth(line));
}

// An even wrap needs no more lines than a greedy one, and leaves no lone character on the last line.
TEST(TextFit, WrapsEvenlyWithoutALoneLastCharacter) {
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"游戏版本过低，请前往商店下载最新版本", 34, {"游戏版本过低，请前", "往商店下载最新版本"}},
        {"游戏版本过低，请前往商店下载最新版本", 12, {"游戏版本过低", "，请前往商店", "下载最新版本"}},
        {"发现内容更新, 总计需要\n下载0.1MB内容", 40, {"发现内容更新, 总计需要", "下载0.1MB内容"}},
        {"hello world again", 13, {"hello world", "again"}},
        {"short", 40, {"short"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapEvenly(c.text, c.width, Columns), c.lines) << c.text;
        EXPECT_EQ(WrapEvenly(c.text, c.width, Columns).size(), WrapLines(c.text, c.width, Columns).size());
    }
    EXPECT_EQ(WrapLines("游戏版本过低，请前往商店下载最新版本", 34, Columns).back(), "本")
        << "what the even wrap mends";
}

TEST(TextFit, ElidesTheMiddleKeepingTheStartAndTheExtension) {
    const std::string text = "下载文件失败 : code_" + std::string(64, 'f') + ".bundle";
    const FittedLines fitted = FitLines(text, 30, 2, Columns);
    ASSERT_EQ(fitted.lines.size(), 2u);
    EXPECT_TRUE(fitted.elided);
    for (const std::string& line : fitted.lines)
        EXPECT_LE(DisplayWidth(line), 30) << line;
    const std::string joined = fitted.lines[0] + fitted.lines[1];
    EXPECT_TRUE(joined.starts_with("下载文件失败 :")) << joined;
    EXPECT_NE(joined.find("code_f"), std::string::npos) << joined;
    EXPECT_TRUE(joined.ends_with("ff.bundle")) << joined;
    EXPECT_NE(joined.find("…"), std::string::npos);
    // A text that fits is left whole; a single line still gets its ends.
    EXPECT_FALSE(FitLines("short", 30, 2, Columns).elided);
    const FittedLines one = FitLines(text, 20, 1, Columns);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_TRUE(one.lines[0].starts_with("下载")) << one.lines[0];
    EXPECT_TRUE(one.lines[0].ends_with("bundle")) << one.lines[0];
}

TEST(TextCanvas, DrawingOverHalfAWideCharacterBlanksTheOtherHalf) {
    TextCanvas canvas(6, 1);
    canvas.Put(0, 0, "你好吗");
    EXPECT_EQ(canvas.Row(0), "你好吗");
    canvas.Put(1, 0, "x");
    canvas.Put(4, 0, "y");
    EXPECT_EQ(canvas.Row(0), " x好y ");
    EXPECT_EQ(DisplayWidth(canvas.Row(0)), 6);
    canvas.Put(5, 0, "宽");
    EXPECT_EQ(canvas.Row(0), " x好y ") << "a wide character that does not fit is cut";
    canvas.Put(-1, 0, "好ab");
    EXPECT_EQ(canvas.Row(0), " ab y ") << "what falls left of the canvas is cut";
}

} // namespace

} // namespace zorvik
