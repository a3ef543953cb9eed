/*
 * Starts one Java VM before a program's tests and ends it after them, and passes the static
 * StandIn calls on to the Java object that set-up installed.
 */
#include "JvmTestHost.h"

#include "runtime/java/JavaCall.h"
#include "runtime/java/host/JvmHost.h"

#include <memory>
#include <optional>
#include <sstream>

namespace zorvik::testing_support {

namespace {

std::unique_ptr<java::JvmHost> host;
std::optional<java::Object> standIn;

} // namespace

void JvmEnvironment::SetUp() {
    host = std::make_unique<java::JvmHost>(java::JvmHost::Options{ZORVIK_TEST_CLASSPATH, {"-Xcheck:jni"}});
    if (_activity == Activity::StandIn)
        standIn = java::CallStatic<java::Object>(
            java::Class::Find("com/zorvik/sdk/desktop/DesktopSdkActivity"), "install");
}

void JvmEnvironment::TearDown() {
    if (standIn)
        StandIn::Flush();
    standIn.reset();
    host.reset();
}

const java::Object& StandIn::Get() {
    return standIn.value();
}

std::vector<std::string> StandIn::TakeCalls() {
    // One call per line; a null answer gives an empty list.
    std::istringstream lines(java::Call<std::optional<std::string>>(Get(), "takeCalls").value_or(""));
    std::vector<std::string> calls;
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    return calls;
}

void StandIn::SetAnswerFailure(bool failure) {
    java::Call(Get(), "setAnswerFailure", failure);
}

void StandIn::Flush() {
    java::Call(Get(), "flush");
}

int RunJvmTests(int argc, char** argv, JvmEnvironment::Activity activity) {
    testing::InitGoogleTest(&argc, argv);
    // gtest takes ownership of the environment and deletes it.
    testing::AddGlobalTestEnvironment(new JvmEnvironment(activity));
    return RUN_ALL_TESTS();
}

} // namespace zorvik::testing_support
