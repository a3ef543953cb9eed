/*
 * Drives the bridge between C++ and a real Java VM in both directions. C++ calls a Java probe
 * class that reports what reached it, which checks argument types, text conversion, errors and
 * threads. The other way, Java threads post messages to the engine, which queues them until its
 * next step delivers them to a component. The VM is started by the test environment that main
 * installs, so nothing here may touch Java before the tests run. The current activity and the
 * engine are process-wide, and tests that change them put them back.
 */
#include "JvmTestHost.h"
#include "runtime/engine/Engine.h"
#include "runtime/java/DesktopAppActivity.h"
#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaCall.h"
#include "runtime/java/JniAppActivity.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace zorvik {

namespace {

using Text = std::optional<std::string>;

// A function-local static, so the class is looked up on first use, when the VM is running; a
// namespace-scope object would be built before main.
const java::Class& Probe() {
    static const java::Class probe = java::Class::Find("com/zorvik/test/JavaProbe");
    return probe;
}

// The Java side leaves a description of its last call in a static field; reading it back shows
// what really arrived.
std::string LastCall() {
    auto text = Probe().GetStaticObjectField("lastCall", "Ljava/lang/String;");
    return text ? java::ToUtf8(java::Vm::Env(), static_cast<jstring>(text->Get())) : "<null>";
}

// The C++ types of the arguments select the Java method. An absent text becomes null while an
// empty one stays an empty string, and an empty Object is passed as null too, which the last word
// of the description reports.
TEST(JavaCall, ArgumentsKeepTheirJavaTypesAndAnAbsentTextIsNull) {
    auto object = java::CallStatic<java::Object>(Probe(), "make");
    java::CallStatic(Probe(), "take", true, std::int32_t{-7}, Text{}, object);
    EXPECT_EQ(LastCall(), "true -7 null true");
    java::CallStatic(Probe(), "take", false, std::int32_t{2147483647}, std::string(""), java::Object{});
    EXPECT_EQ(LastCall(), "false 2147483647 \"\" false");
    EXPECT_TRUE(java::CallStatic<bool>(Probe(), "isNull", Text{}));
    EXPECT_FALSE(java::CallStatic<bool>(Probe(), "isNull", Text{""}));
}

TEST(JavaString, TextsCrossIntactThroughUtf16) {
    struct Case {
        std::string text;
        std::string codePoints;
        std::int32_t javaLength;
    };
    // Java's length counts UTF-16 units. In the broken rows, ED can't be followed by A0, so all
    // three bytes are replaced one by one, and C0 is never valid, which gives two. E4 B8 is a
    // proper start cut short by 41, so it becomes a single U+FFFD. JNI's own modified UTF-8 would
    // accept the encoded surrogate and read C0 80 as NUL.
    const Case cases[] = {
        {"", "", 0},
        {"abc", "61 62 63", 3},
        {"角色", "89d2 8272", 2},
        {"😀", "1f600", 2},                      // one code point, a surrogate pair in Java
        {std::string("a\0b", 3), "61 0 62", 3}, // NUL is a character, not an end
        {"\xff"
         "a",
         "fffd 61", 2},                        // invalid UTF-8 is replaced, not passed on
        {"\xed\xa0\x80", "fffd fffd fffd", 3}, // an encoded surrogate is invalid UTF-8
        {"\xc0\x80", "fffd fffd", 2},          // as on screen: one U+FFFD per maximal subpart
        {"\xe4\xb8\x41", "fffd 41", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePoints);
        EXPECT_EQ(java::CallStatic<Text>(Probe(), "codePoints", c.text), c.codePoints);
        EXPECT_EQ(java::CallStatic<std::int32_t>(Probe(), "length", c.text), c.javaLength);
        // Replacement loses the original bytes, so only texts that were valid can come back
        // unchanged.
        if (c.codePoints.find("fffd") == std::string::npos) {
            EXPECT_EQ(java::CallStatic<Text>(Probe(), "echo", c.text), c.text);
        }
    }
    EXPECT_EQ(java::CallStatic<Text>(Probe(), "echo", Text{}), std::nullopt);
}

// A pending Java exception makes most further JNI calls illegal, so it has to be cleared when it
// is turned into a JavaError. The echo at the end shows that the VM is still usable.
TEST(JavaCall, JavaFailuresBecomeCppErrorsAndLeaveNothingPending) {
    try {
        java::CallStatic(Probe(), "fail", std::string("boom"));
        FAIL() << "no error";
    } catch (const java::JavaError& error) {
        EXPECT_STREQ(error.what(), "fail: java.lang.IllegalArgumentException: boom");
    }
    try {
        // A bool argument asks for fail(Z)V, which the probe lacks, so the lookup itself fails
        // before any Java code runs.
        java::CallStatic(Probe(), "fail", true);
        FAIL() << "no error";
    } catch (const java::JavaError& error) {
        EXPECT_NE(std::string(error.what()).find("fail(Z)V: java.lang.NoSuchMethodError"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW((void)java::Class::Find("com/zorvik/test/Missing"), java::JavaError);
    EXPECT_THROW((void)Probe().GetStaticObjectField("missing", "Ljava/lang/Object;"), java::JavaError);
    EXPECT_THROW(java::Call(java::Object{}, "toString"), java::JavaError);
    EXPECT_EQ(java::CallStatic<Text>(Probe(), "echo", std::string("still works")), "still works");
}

// Holds because main starts this program with Activity::None.
TEST(EnginePlayer, WithoutAnActivityTheCurrentActivityIsAbsent) {
    EXPECT_EQ(java::EnginePlayer::CurrentActivity(), std::nullopt);
    EXPECT_EQ(Probe().GetStaticObjectField("holder", "Ljava/lang/Object;"), std::nullopt);
}

// A native thread is attached as a daemon (so the VM's shutdown at the end of this program does not wait for
// it) and its thousands of calls leave no local reference behind.
TEST(JavaVm, NativeThreadsAttachAsDaemonsAndCallFreely) {
    bool daemon = false;
    std::string last;
    std::thread worker([&] {
        daemon = java::CallStatic<bool>(Probe(), "currentThreadIsDaemon");
        // A thread that never returns to Java keeps its local references until it detaches, so
        // each call has to free its own.
        for (int i = 0; i < 20000; ++i)
            last = java::CallStatic<Text>(Probe(), "echo", std::to_string(i)).value_or("");
    });
    // The join also makes it valid to read the two variables the worker wrote without a lock.
    worker.join();
    EXPECT_TRUE(daemon);
    EXPECT_EQ(last, "19999");
}

// Keeps each message with the thread and frame of its delivery. The texts are copied, as the views
// need not outlive the call.
class Inbox : public engine::ComponentOf<Inbox> {
public:
    struct Received {
        std::string operation;
        std::string payload;
        std::thread::id thread;
        std::uint64_t frame;
    };
    std::vector<Received> received;

    bool ReceiveMessage(std::string_view operation, std::string_view payload) override {
        received.push_back({std::string(operation), std::string(payload), std::this_thread::get_id(),
                            engine::Engine::Get().Time().frameCount});
        return true;
    }
};

TEST(EnginePlayer, MessagesPostedOnAJavaThreadArriveOnTheMainThreadInTheNextFrame) {
    testing_support::World world;
    auto& inbox = world.Engine().CreateObject("Listener").AddComponent<Inbox>();
    world.Step();
    std::uint64_t frame = world.Engine().Time().frameCount;

    java::CallStatic(Probe(), "postFromThread", std::string("Listener"), std::string("onLoginSuccess"),
                     std::string("{\"userName\":\"😀\"}"));
    java::CallStatic(Probe(), "postFromThread", std::string("Listener"), std::string("onExitGame"), Text{});
    // Posting only queues: nothing may reach the component before the engine steps.
    EXPECT_TRUE(inbox.received.empty());

    // Both posts must be queued by now. They arrive in posting order, and the absent payload as an
    // empty text.
    world.Step();
    ASSERT_EQ(inbox.received.size(), 2u);
    EXPECT_EQ(inbox.received[0].operation, "onLoginSuccess");
    EXPECT_EQ(inbox.received[0].payload, "{\"userName\":\"😀\"}");
    EXPECT_EQ(inbox.received[1].operation, "onExitGame");
    EXPECT_EQ(inbox.received[1].payload, "");
    for (const auto& message : inbox.received) {
        EXPECT_EQ(message.thread, std::this_thread::get_id());
        EXPECT_EQ(message.frame, frame + 1);
    }
}

// The exception is raised in Java and caught there; the probe hands it back as text.
TEST(EnginePlayer, PostingWithoutARunningEngineThrowsInJava) {
    ASSERT_FALSE(engine::Engine::Exists());
    EXPECT_EQ(java::CallStatic<Text>(Probe(), "tryPost", std::string("Listener"),
                                     std::string("onInitSuccess"), std::string("{}")),
              "IllegalStateException: the engine is not running");
}

// Each round builds and destroys an engine while the Java threads keep posting, so posts fall
// before, during and after its lifetime. The cap of 100000 rounds ends the test with a failure,
// not a hang, if no post ever lands.
TEST(EnginePlayer, JavaThreadsPostingWhileEnginesComeAndGoNeverTouchAGoneEngine) {
    java::CallStatic(Probe(), "startPosting", 4, std::string("Listener"));
    std::size_t delivered = 0;
    // At least 200 rounds, and on until some posts landed: on a busy machine the posters may start late.
    for (int round = 0; round < 200 || (delivered == 0 && round < 100000); ++round) {
        testing_support::World world;
        auto& inbox = world.Engine().CreateObject("Listener").AddComponent<Inbox>();
        world.Step();
        world.Step();
        // Counted before the round ends, since the inbox goes away with its world.
        delivered += inbox.received.size();
        // The world goes away with the posters still at it: its queue may be full, or being written.
    }
    // Called before the check, so that the posters are stopped even if it fails; their counts
    // explain a failure.
    auto counts = java::CallStatic<Text>(Probe(), "stopPosting").value_or("");
    EXPECT_GT(delivered, 0u) << counts;
    EXPECT_FALSE(engine::Engine::Exists());
}

TEST(JniAppActivity, TheCurrentActivityAnswersTheAssetQueryWhenThereIsOne) {
    // Starts from no current activity, in which case the desktop activity answers as the fallback.
    java::AppActivity::SetCurrent(nullptr);
    EXPECT_FALSE(java::JniAppActivity::InstallCurrent());
    EXPECT_NE(dynamic_cast<java::DesktopAppActivity*>(java::AppActivity::Current().get()), nullptr);

    const java::Class assetActivity = java::Class::Find("com/zorvik/test/AssetActivity");
    java::CallStatic(assetActivity, "install");
    EXPECT_TRUE(java::JniAppActivity::InstallCurrent());
    // Uninstalled before the queries on purpose: the bridge keeps its own reference to the Java
    // activity and still answers.
    java::CallStatic(assetActivity, "uninstall");
    auto activity = java::AppActivity::Current();
    EXPECT_TRUE(activity->CheckAssetExist("VERSION.txt"));
    EXPECT_TRUE(activity->CheckAssetExist("资源/包.bundle"));
    EXPECT_FALSE(activity->CheckAssetExist("missing.bundle"));
    EXPECT_THROW((void)activity->CheckAssetExist(""), java::JavaError);
    java::AppActivity::SetCurrent(nullptr);
}

} // namespace

} // namespace zorvik

// A main of its own, because the VM environment has to be registered before the tests run.
int main(int argc, char** argv) {
    using namespace zorvik;
    return testing_support::RunJvmTests(argc, argv, testing_support::JvmEnvironment::Activity::None);
}
