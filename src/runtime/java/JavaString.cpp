#include "runtime/java/JavaString.h"

#include "runtime/base/Utf8.h"
#include "runtime/java/JavaError.h"

#include <algorithm>

namespace zorvik::java {

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // The loop has no step of its own; DecodeUtf8 moves i past what it read.
        char32_t point = base::DecodeUtf8(utf8, i);
        if (point < 0x10000) {
            out += static_cast<char16_t>(point);
        } else {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // 0xD83D and whose low ten bits 0x200 give 0xDE00.
            point -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (point >> 10));
            out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        // A high surrogate counts only with a low one right after it, and the pair is consumed
        // together.
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool lowFollows = i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
        if (high && lowFollows)
            base::AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (utf16[++i] - 0xDC00), out);
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            base::AppendUtf8(base::ReplacementCharacter, out);
        else
            base::AppendUtf8(unit, out);
    }
    return out;
}

jstring NewString(JNIEnv& env, std::string_view utf8) {
    std::u16string utf16 = Utf8ToUtf16(utf8);
    static_assert(sizeof(jchar) == sizeof(char16_t));
    jstring text =
        env.NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
    // A pending exception gives the better message; the plain throw covers a null without one.
    if (!text) {
        ThrowIfPending(env, "NewString");
        throw JavaError("NewString failed");
    }
    return text;
}

std::string ToUtf8(JNIEnv& env, jstring text) {
    if (!text)
        return {};
    // Read in blocks, so that a large payload is held once more as UTF-8 only, not also as a whole UTF-16
    // copy. The modified UTF-8 length is at least the UTF-8 one (6 bytes where UTF-8 takes 4, 2 where it
    // takes 1): the text never grows past it.
    constexpr jsize Block = 1 << 14;
    jsize length = env.GetStringLength(text);
    std::string out;
    out.reserve(static_cast<std::size_t>(env.GetStringUTFLength(text)));
    std::u16string block(static_cast<std::size_t>(Block), u'\0');
    for (jsize start = 0; start < length;) {
        jsize count = std::min(Block, length - start);
        env.GetStringRegion(text, start, count, reinterpret_cast<jchar*>(block.data()));
        ThrowIfPending(env, "GetStringRegion");
        // A surrogate pair split by the block's end is read whole with the next block.
        if (start + count < length && count > 1 && block[count - 1] >= 0xD800 && block[count - 1] <= 0xDBFF)
            --count;
        out += Utf16ToUtf8(std::u16string_view(block.data(), static_cast<std::size_t>(count)));
        start += count;
    }
    return out;
}

} // namespace zorvik::java
