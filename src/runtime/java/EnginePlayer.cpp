#include "runtime/java/EnginePlayer.h"

#include "runtime/engine/Engine.h"
#include "runtime/java/JavaError.h"
#include "runtime/java/JavaString.h"
#include "runtime/java/JavaVm.h"

#include <exception>

namespace java {

namespace {

// A C++ exception must never unwind into the VM: it becomes a Java exception of the calling thread.
void ThrowToJava(JNIEnv* env, const char* type, const char* text) {
    if (env->ExceptionCheck())
        return;
    if (jclass found = env->FindClass(type))
        env->ThrowNew(found, text);
}

void JNICALL PostMessage(JNIEnv* env, jclass, jstring objectName, jstring operation, jstring payload) {
    try {
        std::string name = ToUtf8(*env, objectName);
        std::string op = ToUtf8(*env, operation);
        std::string text = ToUtf8(*env, payload);
        // Any thread, at any moment of an engine's life: never through Engine::Get(), which is main-thread
        // only.
        if (!engine::Engine::PostToCurrent(std::move(name), std::move(op), std::move(text)))
            ThrowToJava(env, "java/lang/IllegalStateException", "the engine is not running");
    } catch (const std::exception& error) {
        ThrowToJava(env, "java/lang/RuntimeException", error.what());
    } catch (...) {
        ThrowToJava(env, "java/lang/RuntimeException", "unknown native failure");
    }
}

} // namespace

const Class& EnginePlayer::PlayerClass() {
    // Never released: the class outlives every call, and the VM may be gone before static destructors run.
    static const Class* player = new Class(Class::Find(ClassName));
    return *player;
}

void EnginePlayer::RegisterNatives() {
    JNIEnv& env = Vm::Env();
    JNINativeMethod methods[] = {
        {const_cast<char*>("postMessage"),
         const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&PostMessage)},
    };
    env.RegisterNatives(PlayerClass().Get(), methods, 1);
    ThrowIfPending(env, "RegisterNatives postMessage");
}

std::optional<Object> EnginePlayer::CurrentActivity() {
    return PlayerClass().GetStaticObjectField(CurrentActivityField, CurrentActivityType);
}

} // namespace java
