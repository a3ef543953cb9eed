// libzorvik.so opened as a VM opens it, in a process without a Java VM (so also under qemu-user for arm64):
// it loads with every symbol bound, offers the JNI hooks, and refuses a VM that lacks the JNI version it
// needs, saying so.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

namespace zorvik {

namespace {

class Library : public testing::Test {
protected:
    void SetUp() override {
        _handle = dlopen(ZORVIK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(_handle, nullptr) << dlerror();
    }
    void TearDown() override {
        if (_handle)
            dlclose(_handle);
    }

    void* _handle = nullptr;
};

// A VM of the JNI 1.2 era: it knows no 1.6 environment.
jint JNICALL OldGetEnv(JavaVM*, void** env, jint) {
    *env = nullptr;
    return JNI_EVERSION;
}

TEST_F(Library, LoadsWithEveryDependencyAndOffersTheJniHooks) {
    EXPECT_NE(dlsym(_handle, "JNI_OnLoad"), nullptr);
    EXPECT_NE(dlsym(_handle, "JNI_OnUnload"), nullptr);
}

TEST_F(Library, RefusesAVmWithoutJni16AndSaysWhy) {
    auto onLoad = reinterpret_cast<jint (*)(JavaVM*, void*)>(dlsym(_handle, "JNI_OnLoad"));
    ASSERT_NE(onLoad, nullptr);
    JNIInvokeInterface_ functions{};
    functions.GetEnv = &OldGetEnv;
    JavaVM vm{&functions};
    testing::internal::CaptureStderr();
    EXPECT_EQ(onLoad(&vm, nullptr), JNI_ERR);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[error] libzorvik needs JNI 1.6, which this Java VM does not offer"),
              std::string::npos);
}

} // namespace

} // namespace zorvik
