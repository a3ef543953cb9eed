#include "runtime/java/JavaObject.h"

#include "runtime/java/JavaError.h"
#include "runtime/java/JavaVm.h"

#include <fmt/format.h>

namespace zorvik::java {

Object::Object(JNIEnv& env, jobject object) {
    // A null reference leaves the object empty, and IsNull then answers true.
    if (!object)
        return;
    jobject global = env.NewGlobalRef(object);
    if (!global)
        throw JavaError("NewGlobalRef failed");
    // The deleter runs on whichever thread drops the last copy, so it asks for that thread's own
    // environment.
    _ref = std::shared_ptr<_jobject>(global, [](jobject ref) {
        // After the host destroyed the VM, or while it shuts down, there is nothing left to release.
        if (JNIEnv* env = Vm::TryEnv())
            env->DeleteGlobalRef(ref);
    });
}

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
    // Must precede the read: after a failed lookup the field ID is null.
    ThrowIfPending(env, what);
    jobject value = env.GetStaticObjectField(Get(), id);
    ThrowIfPending(env, what);
    if (!value)
        return std::nullopt;
    return Object(env, value);
}

} // namespace zorvik::java
