#include "runtime/java/Class.h"

#include "runtime/java/JavaError.h"
#include "runtime/java/JavaVm.h"

#include <fmt/format.h>

namespace zorvik::java {

Class Class::Find(std::string_view name) {
    JNIEnv& env = Vm::Env();
    LocalFrame frame(env, 4);
    jclass found = env.FindClass(std::string(name).c_str());
    ThrowIfPending(env, fmt::format("FindClass {}", name));
    Class type;
    type._object = Object(env, found);
    type._name = name;
    return type;
}

std::optional<Object> Class::GetStaticObjectField(std::string_view field, std::string_view signature) const {
    JNIEnv& env = Vm::Env();
    LocalFrame frame(env, 4);
    std::string what = fmt::format("{}.{}", _name, field);
    jfieldID id = env.GetStaticFieldID(Get(), std::string(field).c_str(), std::string(signature).c_str());
    ThrowIfPending(env, what);
    jobject value = env.GetStaticObjectField(Get(), id);
    ThrowIfPending(env, what);
    if (!value)
        return std::nullopt;
    return Object(env, value);
}

} // namespace zorvik::java
