#pragma once

#include "runtime/java/Class.h"

#include <optional>

namespace zorvik::java {

// The engine's player class on the Java side: it holds the app's current activity in a static field and
// offers the native entry through which Java code, on any thread, posts a message (object name, operation,
// payload) to a named scene object of the engine.
class EnginePlayer {
public:
    static constexpr const char* ClassName = "com/zorvik/engine/ZorvikPlayer";
    static constexpr const char* CurrentActivityField = "currentActivity";
    static constexpr const char* CurrentActivityType = "Ljava/lang/Object;";

    // Resolves the player class and binds its native entry to the engine's message delivery. Call once after
    // the VM is installed, on a thread that sees the app's classes (the library's load hook, or the host that
    // created the VM); throws JavaError when the class is not there.
    static void RegisterNatives();
    // The player class, resolved on first use (on the main thread) and held until Release.
    [[nodiscard]] static Class PlayerClass();
    // Lets go of the player class, so that nothing native keeps the app's class loader alive once the engine
    // is gone; the next PlayerClass resolves it again.
    static void Release();
    // The activity in the player class's static field, or nullopt when it holds none.
    [[nodiscard]] static std::optional<Object> CurrentActivity();
};

} // namespace zorvik::java
