#pragma once

#include <jni.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvik::java {

// A Java exception (or a missing class, method or field) met by a call from C++: its text is the call's
// name and the exception's own text.
class JavaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws JavaError when a Java exception is pending on `env`, after clearing it; `what` names the call.
void ThrowIfPending(JNIEnv& env, std::string_view what);

// Raises a Java exception of class `type` ("java/lang/IllegalStateException") with `text` on the calling
// thread, unless one is already pending: how a native method reports, since a C++ exception must never
// unwind into the VM.
void ThrowToJava(JNIEnv& env, const char* type, const std::string& text);

} // namespace zorvik::java
