#include "runtime/java/JavaCall.h"

#include <fmt/format.h>

namespace zorvik::java::internal {

jmethodID FindMethod(JNIEnv& env, jclass type, bool isStatic, std::string_view name,
                     const std::string& signature) {
    // JNI needs a NUL-terminated name, which a string view does not promise.
    std::string methodName(name);
    jmethodID id = isStatic ? env.GetStaticMethodID(type, methodName.c_str(), signature.c_str())
                            : env.GetMethodID(type, methodName.c_str(), signature.c_str());
    ThrowIfPending(env, fmt::format("{}{}", name, signature));
    return id;
}

} // namespace zorvik::java::internal
