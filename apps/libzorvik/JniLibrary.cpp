// libzorvik's entry points for the Java VM that loads it (System.loadLibrary): the load hook installs the
// VM for the bridge, makes the library's symbols visible to the code modules it loads later, and binds the
// natives of the engine's player and of ZorvikEngine by registration, so that a stripped or renamed build
// still binds; the unload hook lets go of all of it.
#include "HostedSession.h"
#include "runtime/base/Log.h"
#if defined(__ANDROID__)
#include "runtime/base/AndroidLogSink.h"
#endif
#include "runtime/java/Class.h"
#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaError.h"
#include "runtime/java/JavaString.h"
#include "runtime/java/JavaVm.h"

#include <dlfcn.h>
#include <exception>
#include <fmt/format.h>
#include <jni.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace zorvik {

namespace {

// What the library needs of the VM: every Android release offers it.
constexpr jint kJniVersion = JNI_VERSION_1_6;
constexpr const char* kEngineClass = "com/zorvik/engine/ZorvikEngine";

// The library's own handle with global scope; see PromoteToGlobalScope.
void* globalHandle = nullptr;
// The one engine session; touched only on the thread that created it.
std::unique_ptr<HostedSession> session;

// The VM opens a JNI library with local scope, but the code modules the launcher loads bind their undefined
// symbols to the runtime by name, which needs the library's symbols in the global scope.
void PromoteToGlobalScope() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&PromoteToGlobalScope), &self) == 0 || !self.dli_fname)
        throw std::runtime_error("cannot find the library's own file");
    globalHandle = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    if (!globalHandle)
        throw std::runtime_error(fmt::format("cannot give the library global scope: {}", dlerror()));
}

// Runs a native method's body: a C++ exception becomes a Java one (a bad argument an
// IllegalArgumentException, a call on the wrong thread an IllegalStateException), never unwinding into the
// VM.
template <typename Body> auto Guarded(JNIEnv* env, Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::invalid_argument& error) {
        java::ThrowToJava(*env, "java/lang/IllegalArgumentException", error.what());
    } catch (const std::logic_error& error) {
        java::ThrowToJava(*env, "java/lang/IllegalStateException", error.what());
    } catch (const std::exception& error) {
        java::ThrowToJava(*env, "java/lang/RuntimeException", error.what());
    } catch (...) {
        java::ThrowToJava(*env, "java/lang/RuntimeException", "unknown native failure");
    }
    if constexpr (!std::is_void_v<decltype(body())>)
        return {};
}

HostedSession& Session() {
    if (!session)
        throw std::logic_error("no engine: ZorvikEngine.create comes first");
    if (!session->OnOwnerThread())
        throw std::logic_error("the engine runs on the thread that created it");
    return *session;
}

std::vector<std::string> Texts(JNIEnv& env, jobjectArray array) {
    std::vector<std::string> texts;
    jsize count = array ? env.GetArrayLength(array) : 0;
    for (jsize i = 0; i < count; ++i) {
        auto text = static_cast<jstring>(env.GetObjectArrayElement(array, i));
        java::ThrowIfPending(env, "GetObjectArrayElement");
        texts.push_back(java::ToUtf8(env, text));
        env.DeleteLocalRef(text);
    }
    return texts;
}

void JNICALL Create(JNIEnv* env, jclass, jstring program, jobjectArray arguments) {
    Guarded(env, [&] {
        if (session)
            throw std::logic_error("an engine already exists");
        if (!program)
            throw std::invalid_argument("no program named");
        session = HostedSession::Create(java::ToUtf8(*env, program), Texts(*env, arguments));
    });
}

jboolean JNICALL Frame(JNIEnv* env, jclass, jdouble deltaTime) {
    return Guarded(env, [&] { return Session().Frame(deltaTime) ? JNI_TRUE : JNI_FALSE; });
}

jint JNICALL TargetFrameRate(JNIEnv* env, jclass) {
    return Guarded(env, [&] { return static_cast<jint>(Session().TargetFrameRate()); });
}

jint JNICALL Destroy(JNIEnv* env, jclass) {
    return Guarded(env, [&] {
        int exitCode = Session().Finish();
        session.reset();
        // Nothing native keeps the app's classes once the engine is gone.
        java::EnginePlayer::Release();
        return static_cast<jint>(exitCode);
    });
}

void RegisterEngineNatives(JNIEnv& env) {
    JNINativeMethod methods[] = {
        {const_cast<char*>("create"), const_cast<char*>("(Ljava/lang/String;[Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&Create)},
        {const_cast<char*>("frame"), const_cast<char*>("(D)Z"), reinterpret_cast<void*>(&Frame)},
        {const_cast<char*>("targetFrameRate"), const_cast<char*>("()I"),
         reinterpret_cast<void*>(&TargetFrameRate)},
        {const_cast<char*>("destroy"), const_cast<char*>("()I"), reinterpret_cast<void*>(&Destroy)},
    };
    java::Class engine = java::Class::Find(kEngineClass);
    env.RegisterNatives(engine.Get(), methods, std::size(methods));
    java::ThrowIfPending(env, "RegisterNatives ZorvikEngine");
}

// Undoes what the load hook did.
void Unbind() {
    java::EnginePlayer::Release();
    java::Vm::Install(nullptr);
    if (globalHandle)
        dlclose(globalHandle);
    globalHandle = nullptr;
}

} // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
#if defined(__ANDROID__)
    // A device shows nobody the process's stderr; the system log is where a developer looks. Once per
    // process: the library's statics survive a reload by a new class loader.
    static const int systemLog = base::Log::AddSink(&base::WriteToAndroidLog);
    (void)systemLog;
#endif
    void* env = nullptr;
    if (vm->GetEnv(&env, kJniVersion) != JNI_OK) {
        base::Log::Error("libzorvik needs JNI 1.6, which this Java VM does not offer");
        return JNI_ERR;
    }
    try {
        java::Vm::Install(vm);
        PromoteToGlobalScope();
        java::EnginePlayer::RegisterNatives();
        RegisterEngineNatives(*static_cast<JNIEnv*>(env));
    } catch (const std::exception& error) {
        base::Log::Error(fmt::format("libzorvik cannot load: {}", error.what()));
        Unbind();
        return JNI_ERR;
    }
    base::Log::Info("libzorvik loaded: the engine's natives are bound");
    return kJniVersion;
}

// The VM calls this once the class loader that loaded the library is gone, which needs every Java handle the
// library took to be let go first; a device's app loader never goes, so there it never runs.
extern "C" JNIEXPORT void JNI_OnUnload(JavaVM*, void*) {
    Unbind();
    base::Log::Info("libzorvik unloaded");
}

} // namespace zorvik
