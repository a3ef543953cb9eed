#include "runtime/java/host/JvmHost.h"

#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaError.h"
#include "runtime/java/JavaVm.h"

#include <fmt/format.h>

namespace zorvik::java {

JvmHost::JvmHost(const Options& options) {
    std::vector<std::string> texts{"-Djava.class.path=" + options.classPath};
    texts.insert(texts.end(), options.vmOptions.begin(), options.vmOptions.end());
    std::vector<JavaVMOption> vmOptions(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        vmOptions[i].optionString = texts[i].data();
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    if (jint status = JNI_CreateJavaVM(&_vm, reinterpret_cast<void**>(&env), &args); status != JNI_OK)
        throw JavaError(fmt::format("cannot create the Java VM (JNI status {})", status));
    Vm::Install(_vm);
    EnginePlayer::RegisterNatives();
}

JvmHost::~JvmHost() {
    // References still held from here on are left to the dying VM rather than released into it.
    Vm::Install(nullptr);
    // The VM waits here for its non-daemon threads; ours are all daemons.
    _vm->DestroyJavaVM();
}

} // namespace zorvik::java
