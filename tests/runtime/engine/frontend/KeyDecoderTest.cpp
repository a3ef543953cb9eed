#include "runtime/engine/frontend/KeyDecoder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using engine::Key;
using engine::frontend::KeyDecoder;

// Drops the typed characters, so that a whole result can be compared with a list of keys.
std::vector<Key> Keys(const std::vector<engine::frontend::KeyPress>& presses) {
    std::vector<Key> keys;
    for (const auto& press : presses)
        keys.push_back(press.key);
    return keys;
}

TEST(KeyDecoder, MapsKeysAndSkipsEscapeSequences) {
    const std::vector<std::pair<std::string, std::vector<Key>>> cases{
        {"\r", {Key::Confirm}},
        {"y", {Key::Confirm}},
        {"Y\n", {Key::Confirm, Key::Confirm}},
        {"n", {Key::Cancel}},
        {"\x1b[A\x1b[B", {Key::Up, Key::Down}},
        {"\x1bOD", {Key::Left}},
        {"\x1b[1;5C", {Key::Right}},
        {"\x1b[200~", {Key::Other}},
        {"\x1bq", {Key::Other}},    // Alt+q
        {"\x1b\x1b", {Key::Other}}, // Alt+Esc
        {"q ", {Key::Other, Key::Space}},
    };
    for (const auto& [bytes, keys] : cases) {
        // A new decoder for each case, so that bytes held back by one cannot leak into the next.
        // Holding() must be false at once, without any time passing.
        KeyDecoder decoder;
        EXPECT_EQ(Keys(decoder.Feed(bytes, 0)), keys) << bytes;
        EXPECT_FALSE(decoder.Holding()) << bytes;
    }
}

TEST(KeyDecoder, KeepsTheTypedCharacterOfPlainKeys) {
    KeyDecoder decoder;
    // Five bytes make three presses: i, the arrow from the three bytes of its sequence, and f. The
    // arrow stands for no character and reports 0.
    auto presses = decoder.Feed("i\x1b[Af", 0);
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].character, 'i');
    EXPECT_EQ(presses[1].character, 0);
    EXPECT_EQ(presses[2].character, 'f');
}

TEST(KeyDecoder, ALoneEscCountsOnlyOnceNoFurtherByteCameInTime) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b", 1.0).empty());
    // Still held at 49 ms and let go at 50 ms, so the limit itself counts as too late.
    EXPECT_TRUE(decoder.Feed("", 1.049).empty());
    EXPECT_EQ(Keys(decoder.Feed("", 1.05)), std::vector<Key>{Key::Escape});
    EXPECT_FALSE(decoder.Holding());
}

// Sequences split over reads, as a slow line or a busy terminal delivers them: none of them is Esc.
TEST(KeyDecoder, ASequenceSplitOverReadsIsOneKeyAndNeverEsc) {
    struct Split {
        std::vector<std::string> reads;
        std::vector<Key> keys;
    };
    const Split cases[] = {
        {{"\x1b", "[A"}, {Key::Up}},
        {{"\x1b", "[", "1;5", "C"}, {Key::Right}},
        {{"\x1b[", "B"}, {Key::Down}},
        {{"\x1b", "x"}, {Key::Other}},
        {{"y\x1b", "OD", "n"}, {Key::Confirm, Key::Left, Key::Cancel}},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        std::vector<Key> keys;
        double now = 5.0;
        for (const auto& read : c.reads) {
            for (Key key : Keys(decoder.Feed(read, now)))
                keys.push_back(key);
            // Reads come 20 ms apart. The case with four reads gets its last byte 60 ms after the
            // Esc, past the 50 ms limit, and still gives Right: no read in between came late
            // enough to let the Esc go.
            now += 0.02;
        }
        // An empty read a second later flushes whatever is still held, so a leftover would show up
        // as an extra key.
        for (Key key : Keys(decoder.Feed("", now + 1)))
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.reads.size() << " reads";
    }
}

TEST(KeyDecoder, ASequenceCutShortIsLetGoAsSomeOtherKey) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b[1;", 0).empty());
    EXPECT_EQ(Keys(decoder.Feed("", 0.06)), std::vector<Key>{Key::Other});
    // The abandoned sequence must not swallow the next key.
    EXPECT_EQ(Keys(decoder.Feed("n", 0.07)), std::vector<Key>{Key::Cancel});
}

// The wait counts from the Esc that is held, not from a later read that did not complete it.
TEST(KeyDecoder, TheWaitCountsFromTheHeldEsc) {
    KeyDecoder decoder;
    EXPECT_EQ(Keys(decoder.Feed("y\x1b", 0)), std::vector<Key>{Key::Confirm});
    EXPECT_TRUE(decoder.Feed("", 0.03).empty());
    EXPECT_EQ(Keys(decoder.Feed("", 0.05)), std::vector<Key>{Key::Escape});
    // The Esc at the end starts a new wait at 1.0; the arrow completed before it leaves nothing
    // behind.
    EXPECT_EQ(Keys(decoder.Feed("\x1b[A\x1b", 1.0)), std::vector<Key>{Key::Up});
    EXPECT_EQ(Keys(decoder.Feed("", 1.05)), std::vector<Key>{Key::Escape});
}

// ESCDELAY as terminal programs read it: whole milliseconds in a sane range, else the default wait.
TEST(KeyDecoder, TakesItsWaitFromEscdelay) {
    struct Case {
        const char* value;
        double wait;
    };
    for (const Case& c : {Case{"400", 0.4}, Case{"0", 0.0}, Case{"10000", 10.0}, Case{"10001", 0.05},
                          Case{"-5", 0.05}, Case{"25ms", 0.05}, Case{"", 0.05}, Case{nullptr, 0.05}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            ::setenv("ESCDELAY", c.value, 1);
        else
            ::unsetenv("ESCDELAY");
        KeyDecoder decoder = KeyDecoder::FromEnvironment();
        EXPECT_TRUE(decoder.Feed("\x1b", 0).empty() || c.wait == 0.0);
        if (c.wait > 0) {
            EXPECT_TRUE(decoder.Feed("", c.wait * 0.9).empty());
            EXPECT_EQ(Keys(decoder.Feed("", c.wait)), std::vector<Key>{Key::Escape});
        }
    }
    ::unsetenv("ESCDELAY");
}

} // namespace

} // namespace zorvik
