#include "runtime/java/Object.h"

#include "runtime/java/JavaError.h"
#include "runtime/java/JavaVm.h"

namespace zorvik::java {

Object::Object(JNIEnv& env, jobject object) {
    if (!object)
        return;
    jobject global = env.NewGlobalRef(object);
    if (!global)
        throw JavaError("NewGlobalRef failed");
    _ref = std::shared_ptr<_jobject>(global, [](jobject ref) {
        // After the host destroyed the VM, or while it shuts down, there is nothing left to release.
        if (JNIEnv* env = Vm::TryEnv())
            env->DeleteGlobalRef(ref);
    });
}

} // namespace zorvik::java
