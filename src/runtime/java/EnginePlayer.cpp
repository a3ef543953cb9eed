#include "runtime/java/EnginePlayer.h"

#include "runtime/engine/Engine.h"
#include "runtime/java/JavaError.h"
#include "runtime/java/JavaString.h"
#include "runtime/java/JavaVm.h"

#include <exception>
#include <mutex>

namespace zorvik::java {

namespace {

// Called by the VM, so no C++ exception may leave it: each one is turned into a Java exception,
// which Java sees once this function returns.
void JNICALL PostMessage(JNIEnv* env, jclass, jstring objectName, jstring operation, jstring payload) {
    try {
        // Copied into C++ strings here because the jstring arguments are local references, valid
        // only during this call.
        std::string name = ToUtf8(*env, objectName);
        std::string op = ToUtf8(*env, operation);
        std::string text = ToUtf8(*env, payload);
        // Any thread, at any moment of an engine's life: never through Engine::Get(), which is main-thread
        // only.
        if (!engine::Engine::PostToCurrent(std::move(name), std::move(op), std::move(text)))
            ThrowToJava(*env, "java/lang/IllegalStateException", "the engine is not running");
    } catch (const std::exception& error) {
        ThrowToJava(*env, "java/lang/RuntimeException", error.what());
    } catch (...) {
        ThrowToJava(*env, "java/lang/RuntimeException", "unknown native failure");
    }
}

// Never destroyed as a static: the VM may be gone before static destructors run; Release lets go in time.
std::mutex& PlayerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::optional<Class>& HeldPlayer() {
    static auto* player = new std::optional<Class>;
    return *player;
}

} // namespace

Class EnginePlayer::PlayerClass() {
    // Lookup and Release take the same lock, so threads asking at once share one lookup.
    std::lock_guard lock(PlayerMutex());
    if (!HeldPlayer())
        HeldPlayer() = Class::Find(ClassName);
    // The returned copy is made while the lock is still held, so a Release on another thread
    // cannot empty the slot halfway through.
    return *HeldPlayer();
}

void EnginePlayer::Release() {
    std::lock_guard lock(PlayerMutex());
    HeldPlayer().reset();
}

void EnginePlayer::RegisterNatives() {
    JNIEnv& env = Vm::Env();
    // The signature, three strings and no result, must agree with the Java declaration and with
    // PostMessage's parameters after the environment and class. The cast to void* hides a mismatch
    // from the compiler.
    JNINativeMethod methods[] = {
        {const_cast<char*>("postMessage"),
         const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&PostMessage)},
    };
    env.RegisterNatives(PlayerClass().Get(), methods, 1);
    // A failed registration leaves a Java exception pending, which has to be dealt with before
    // most other JNI calls are allowed.
    ThrowIfPending(env, "RegisterNatives postMessage");
}

std::optional<Object> EnginePlayer::CurrentActivity() {
    return PlayerClass().GetStaticObjectField(CurrentActivityField, CurrentActivityType);
}

} // namespace zorvik::java
