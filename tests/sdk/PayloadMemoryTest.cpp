// What a large SDK payload costs on its way from Java to the game's callback, measured as the growth of the
// process's peak resident memory. In a program of its own: the peak is the whole process's.
#include "JvmTestHost.h"
#include "RecordingListener.h"
#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaString.h"
#include "runtime/java/JavaVm.h"
#include "support/World.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace zorvik {

namespace payload_memory_test {

// Keeps only the size of the message, so that the listener adds no copy of its own.
class MessageSize : public sdk_testing::RecordingListener {
public:
    void onLoginFailure(zorviksdk::ErrorInfo errorInfo) override {
        size = errorInfo.msg ? errorInfo.msg->size() : 0;
    }
    std::size_t size = 0;
};

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
std::size_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(PayloadMemory, A64MiBPayloadCostsAboutTwoCopiesAtItsPeak) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
#endif
#endif
    constexpr std::size_t Size = std::size_t{64} << 20;
    testing_support::World world;
    auto& listener = world.Engine().CreateObject("SdkListener").AddComponent<MessageSize>();
    JNIEnv& env = java::Vm::Env();
    jstring payload;
    {
        std::string json = "{\"msg\":\"" + std::string(Size, 'm') + "\"}";
        payload = java::NewString(env, json);
    }
    jstring object = java::NewString(env, "SdkListener");
    jstring operation = java::NewString(env, "onLoginFailure");
    java::Class player = java::EnginePlayer::PlayerClass();
    jmethodID post = env.GetStaticMethodID(player.Get(), "postMessage",
                                           "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
    ASSERT_NE(post, nullptr);

    ResetPeak();
    const std::size_t before = StatusBytes("VmRSS");
    env.CallStaticVoidMethod(player.Get(), post, object, operation, payload);
    ASSERT_FALSE(env.ExceptionCheck());
    world.Step();
    const std::size_t growth = StatusBytes("VmHWM") - before;

    EXPECT_EQ(listener.size, Size);
    const double copies = static_cast<double>(growth) / static_cast<double>(Size);
    std::printf("peak growth for a %zu MiB payload: %zu MiB (%.1f copies)\n", Size >> 20, growth >> 20,
                copies);
    // Two at the peak: the text as UTF-8 while the listener copies it for the parser, then the parsed tree's
    // copy while the record is read from it (before: the UTF-16 copy, the message held to the end, the quoted
    // text and its padded copy besides, about four here).
    EXPECT_LT(copies, 2.5);
    env.DeleteLocalRef(payload);
    env.DeleteLocalRef(object);
    env.DeleteLocalRef(operation);
}

} // namespace payload_memory_test

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
    return testing_support::RunJvmTests(argc, argv, testing_support::JvmEnvironment::Activity::StandIn);
}
