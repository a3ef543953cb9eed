#pragma once

#include <jni.h>
#include <string>
#include <vector>

namespace zorvik::java {

// Creates the process's Java VM in-process (desktop programs and tests; a device has its own), installs it
// for the bridge and registers the engine player's native entry. A process can create only one VM in its
// life, so there is one host per process; destroying it destroys the VM for good.
class JvmHost {
public:
    struct Options {
        // Class path of the engine's Java classes and whatever else the program needs.
        std::string classPath;
        // Further VM options ("-Xcheck:jni", "-Xrs").
        std::vector<std::string> vmOptions;
    };

    // Throws JavaError when the VM cannot be created (a second VM in the process, a bad option).
    explicit JvmHost(const Options& options);
    ~JvmHost();
    JvmHost(const JvmHost&) = delete;
    JvmHost& operator=(const JvmHost&) = delete;

    [[nodiscard]] JavaVM* Vm() const { return _vm; }

private:
    JavaVM* _vm = nullptr;
};

} // namespace zorvik::java
