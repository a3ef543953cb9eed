#pragma once

#include "runtime/java/Object.h"

#include <jni.h>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik::java {

// A Java class held by a global reference. Resolve classes once, on the main thread: on a device, a thread
// attached from native code finds only the system's classes.
class Class {
public:
    Class() = default;
    // The class by its binary name with slashes ("com/zorvik/engine/ZorvikPlayer"); throws JavaError when
    // it is not found.
    [[nodiscard]] static Class Find(std::string_view name);

    [[nodiscard]] jclass Get() const { return static_cast<jclass>(_object.Get()); }
    [[nodiscard]] const std::string& Name() const { return _name; }

    // The static object field `field` of Java type `signature` ("Ljava/lang/Object;"); nullopt when it holds
    // null. Throws JavaError when the field does not exist.
    [[nodiscard]] std::optional<Object> GetStaticObjectField(std::string_view field,
                                                             std::string_view signature) const;

private:
    Object _object;
    std::string _name;
};

} // namespace zorvik::java
