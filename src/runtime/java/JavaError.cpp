#include "runtime/java/JavaError.h"

#include "runtime/java/JavaString.h"

#include <fmt/format.h>

namespace zorvik::java {

namespace {

// The throwable's toString(), or its class name when even that fails.
std::string Describe(JNIEnv& env, jthrowable error) {
    jclass objectClass = env.FindClass("java/lang/Object");
    jmethodID toString =
        objectClass ? env.GetMethodID(objectClass, "toString", "()Ljava/lang/String;") : nullptr;
    // A failed lookup above leaves its exception pending, so the one check below covers all three
    // steps.
    jobject text = toString ? env.CallObjectMethod(error, toString) : nullptr;
    if (env.ExceptionCheck()) {
        env.ExceptionClear();
        return "a Java exception that cannot describe itself";
    }
    return ToUtf8(env, static_cast<jstring>(text));
}

} // namespace

void ThrowIfPending(JNIEnv& env, std::string_view what) {
    if (!env.ExceptionCheck())
        return;
    // The frame frees the throwable and the references Describe creates, even on a thread with no
    // Java frame.
    if (env.PushLocalFrame(8) != JNI_OK) {
        env.ExceptionClear();
        throw JavaError(fmt::format("{}: a Java exception (out of local references)", what));
    }
    jthrowable error = env.ExceptionOccurred();
    // Must come before Describe, because JNI forbids calls such as FindClass while an exception is
    // pending.
    env.ExceptionClear();
    std::string description = Describe(env, error);
    env.PopLocalFrame(nullptr);
    throw JavaError(fmt::format("{}: {}", what, description));
}

void ThrowToJava(JNIEnv& env, const char* type, const std::string& text) {
    if (env.ExceptionCheck())
        return;
    if (jclass found = env.FindClass(type))
        env.ThrowNew(found, text.c_str());
}

} // namespace zorvik::java
