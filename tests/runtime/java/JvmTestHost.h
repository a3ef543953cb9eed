#pragma once

#include "runtime/java/Class.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik::testing_support {

// Hosts the process's one Java VM for a test program (with -Xcheck:jni, so every missed exception check
// fails loudly), with the engine's and the tests' Java classes on its class path. With a stand-in, the
// desktop stand-in of the SDK's activity is the current activity before any test runs.
class JvmEnvironment : public testing::Environment {
public:
    enum class Activity { None, StandIn };
    explicit JvmEnvironment(Activity activity) : _activity(activity) {}

    void SetUp() override;
    void TearDown() override;

private:
    Activity _activity;
};

// The installed stand-in of the SDK's activity (Activity::StandIn only).
class StandIn {
public:
    [[nodiscard]] static const java::Object& Get();
    // The calls recorded since the last take, as "name(arg, ...)" with texts quoted and null for absent ones.
    [[nodiscard]] static std::vector<std::string> TakeCalls();
    static void SetAnswerFailure(bool failure);
    // Returns once the stand-in has posted every answer it queued.
    static void Flush();
};

// Runs the test program's tests in a process that hosts a VM.
int RunJvmTests(int argc, char** argv, JvmEnvironment::Activity activity);

} // namespace zorvik::testing_support
