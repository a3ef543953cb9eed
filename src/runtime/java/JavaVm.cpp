#include "runtime/java/JavaVm.h"

#include "runtime/java/JavaError.h"

#include <atomic>

namespace zorvik::java {

namespace {

std::atomic<JavaVM*> installed{nullptr};

// Detaches a thread that Env() attached, when the thread ends.
struct Attachment {
    JavaVM* vm = nullptr;
    ~Attachment() {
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
        if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK)
            throw JavaError("cannot attach the thread to the Java VM");
        attachment.vm = vm;
    } else if (status != JNI_OK) {
        throw JavaError("the Java VM does not offer JNI 1.6");
    }
    return *static_cast<JNIEnv*>(env);
}

JNIEnv* Vm::TryEnv() noexcept {
    try {
        return &Env();
    } catch (const JavaError&) {
        return nullptr;
    }
}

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
