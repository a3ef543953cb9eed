#include "runtime/java/JavaVm.h"

#include "runtime/java/JavaError.h"

#include <atomic>
#include <type_traits>

namespace zorvik::java {

namespace {

std::atomic<JavaVM*> installed{nullptr};

// Android's jni.h declares the out-parameter as JNIEnv**, the JDK's as void**.
template <typename VM> jint AttachAsDaemon(VM& vm, JNIEnv** env) {
    if constexpr (std::is_invocable_v<decltype(&VM::AttachCurrentThreadAsDaemon), VM&, JNIEnv**, void*>)
        return vm.AttachCurrentThreadAsDaemon(env, nullptr);
    else
        return vm.AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(env), nullptr);
}

// Detaches a thread that Env() attached, when the thread ends.
struct Attachment {
    JavaVM* vm = nullptr;
    ~Attachment() {
        // A VM uninstalled or replaced since the attach is left alone, as its pointer may no
        // longer be valid.
        if (vm && installed.load() == vm)
            vm->DetachCurrentThread();
    }
};

thread_local Attachment attachment;

} // namespace

void Vm::Install(JavaVM* vm) {
    installed.store(vm);
}

bool Vm::Available() {
    return installed.load() != nullptr;
}

JNIEnv& Vm::Env() {
    JavaVM* vm = installed.load();
    if (!vm)
        throw JavaError("no Java VM is installed");
    void* env = nullptr;
    jint status = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (status == JNI_EDETACHED) {
        JNIEnv* attached = nullptr;
        if (AttachAsDaemon(*vm, &attached) != JNI_OK)
            throw JavaError("cannot attach the thread to the Java VM");
        attachment.vm = vm;
        return *attached;
    }
    if (status != JNI_OK)
        throw JavaError("the Java VM does not offer JNI 1.6");
    return *static_cast<JNIEnv*>(env);
}

JNIEnv* Vm::TryEnv() noexcept {
    try {
        return &Env();
    } catch (const JavaError&) {
        return nullptr;
    }
}

// When the push fails the constructor throws, so the destructor never pops a frame that was not
// pushed.
LocalFrame::LocalFrame(JNIEnv& env, int capacity) : _env(env) {
    if (_env.PushLocalFrame(capacity) != JNI_OK) {
        ThrowIfPending(_env, "PushLocalFrame");
        throw JavaError("PushLocalFrame failed");
    }
}

LocalFrame::~LocalFrame() {
    _env.PopLocalFrame(nullptr);
}

} // namespace zorvik::java
