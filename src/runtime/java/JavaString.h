#pragma once

#include <jni.h>
#include <string>
#include <string_view>

namespace zorvik::java {

// Java strings made from and read into UTF-8. They go through UTF-16, because JNI's own UTF-8 is the
// modified kind that breaks characters beyond the BMP (emoji) and NUL.

// A new local reference; each maximal subpart of invalid UTF-8 becomes one U+FFFD (base::DecodeUtf8).
[[nodiscard]] jstring NewString(JNIEnv& env, std::string_view utf8);
// The UTF-8 text of `text`; a null reference gives the empty text. Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string ToUtf8(JNIEnv& env, jstring text);

[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view utf8);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace zorvik::java
