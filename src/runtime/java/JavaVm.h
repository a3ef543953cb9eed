#pragma once

#include <jni.h>

namespace zorvik::java {

// The process's Java VM. It is installed by whoever has it: the host that created it (a test, the desktop
// demo), or the library's load hook on a device. Without one, Java is not available.
class Vm {
public:
    // Installs `vm` (null uninstalls it, once the host has destroyed it).
    static void Install(JavaVM* vm);
    [[nodiscard]] static bool Available();
    // The calling thread's environment. A native thread is attached as a daemon, so that it never holds up
    // the VM's shutdown, and detached when it ends. Throws JavaError when no VM is installed.
    [[nodiscard]] static JNIEnv& Env();
    // Like Env, but null instead of an exception: for releasing references, where a VM that is shutting down
    // and attaches no thread any more frees them itself.
    [[nodiscard]] static JNIEnv* TryEnv() noexcept;
};

// A frame of local references, freed when it goes: native threads have no Java frame that would free them.
class LocalFrame {
public:
    LocalFrame(JNIEnv& env, int capacity);
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv& _env;
};

} // namespace zorvik::java
