#pragma once

#include <jni.h>
#include <memory>

namespace zorvik::java {

// A Java object held by a global reference, so it stays valid on every thread and across calls; copies share
// the reference, which is deleted with the last copy (while the VM is still installed).
class Object {
public:
    Object() = default;
    // Takes a new global reference to `object` (a local or global reference of the caller's).
    Object(JNIEnv& env, jobject object);

    [[nodiscard]] jobject Get() const { return _ref.get(); }
    [[nodiscard]] bool IsNull() const { return !_ref; }

private:
    std::shared_ptr<_jobject> _ref;
};

} // namespace zorvik::java
