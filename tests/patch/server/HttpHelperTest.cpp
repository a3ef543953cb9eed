/*
 * Checks how version file addresses are built from host, platform and app constants, and how a
 * request ends: with the body, with no value after a timeout, or with an error. Requests go to a
 * local test server, and the world must be stepped for a task to move on. The host is a static
 * setting, so the fixture saves it before each test and puts it back afterwards.
 */
#include "patch/server/HttpHelper.h"

#include "patch/server/PublicData.h"
#include "runtime/web/TestServer.h"
#include "runtime/web/WebDriver.h"
#include "runtime/web/WebRequest.h"
#include "support/World.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using testing_support::StepUntil;
using testing_support::TestServer;
using testing_support::World;
using Bytes = std::optional<std::vector<std::uint8_t>>;

class HttpHelperTest : public ::testing::Test {
protected:
    void SetUp() override { _savedHost = HttpHelper::HttpHost; }
    // TearDown also runs after a failed assertion, so a changed host does not reach the next test.
    void TearDown() override { HttpHelper::HttpHost = _savedHost; }

    std::vector<std::string> LogTexts() { return world.Log().Texts(); }

    std::string _savedHost;
    // The server is declared before the world, so it still exists while the world is torn down.
    TestServer server;
    World world;
};

TEST_F(HttpHelperTest, StartsWithTheBuildsHostAndTheAppConstants) {
    // The saved copy equals the build's host only if earlier tests in the process have put it
    // back.
    EXPECT_EQ(_savedHost, ZORVIK_HTTP_HOST);
    EXPECT_EQ(PublicData::Version, "1.1.7");
    EXPECT_EQ(PublicData::PackageName, "DefaultPackage");
    EXPECT_EQ(PublicData::Channel, "Default");
}

TEST_F(HttpHelperTest, BuildsTheAddressForEachPlatform) {
    struct Case {
        engine::RuntimePlatform platform;
        std::string host;
        std::string content;
        std::string expected;
    };
    // Linux, Windows and OSX share the PC folder. The host is used as given, with or without a
    // scheme or port. Slashes and ".." in the content stay as they are, while other special
    // characters are percent-encoded byte by byte: a space becomes %20, and é, two bytes in UTF-8,
    // becomes %C3%A9.
    const Case cases[] = {
        {engine::RuntimePlatform::Android, "h", "VERSION.txt",
         "h/CDN/Android/DefaultPackage/Default/VERSION.txt"},
        {engine::RuntimePlatform::IPhonePlayer, "h", "VERSION.txt",
         "h/CDN/IPhone/DefaultPackage/Default/VERSION.txt"},
        {engine::RuntimePlatform::WebGLPlayer, "h", "VERSION.txt",
         "h/CDN/WebGL/DefaultPackage/Default/VERSION.txt"},
        {engine::RuntimePlatform::LinuxPlayer, "h", "VERSION.txt",
         "h/CDN/PC/DefaultPackage/Default/VERSION.txt"},
        {engine::RuntimePlatform::WindowsPlayer, "h", "VERSION.txt",
         "h/CDN/PC/DefaultPackage/Default/VERSION.txt"},
        {engine::RuntimePlatform::OSXPlayer, "h", "VERSION.txt",
         "h/CDN/PC/DefaultPackage/Default/VERSION.txt"},
        {engine::RuntimePlatform::Android, "h", "", "h/CDN/Android/DefaultPackage/Default/"},
        {engine::RuntimePlatform::Android, "cdn.example.com:8080", "FORCE_UPDATE_VERSION.txt",
         "cdn.example.com:8080/CDN/Android/DefaultPackage/Default/FORCE_UPDATE_VERSION.txt"},
        {engine::RuntimePlatform::LinuxPlayer, "https://cdn.example.com", "1.0.3",
         "https://cdn.example.com/CDN/PC/DefaultPackage/Default/1.0.3"},
        {engine::RuntimePlatform::LinuxPlayer, "h", "a b/../c", "h/CDN/PC/DefaultPackage/Default/a%20b/../c"},
        {engine::RuntimePlatform::LinuxPlayer, "h", "1.0 #?%é+",
         "h/CDN/PC/DefaultPackage/Default/1.0%20%23%3F%25%C3%A9%2B"},
    };
    for (const auto& c : cases) {
        // The platform is read at the time of the call, so one world can serve all the cases.
        world.Engine().App().platform = c.platform;
        HttpHelper::HttpHost = c.host;
        EXPECT_EQ(HttpHelper::GetHostServerVersionPath(c.content), c.expected);
    }
}

TEST_F(HttpHelperTest, RequestReturnsTheBodyBytes) {
    // The length of 6 is given because the second byte is zero; without it the string would end
    // after the first byte.
    std::string body("\x01\x00\xffzip", 6);
    server.Serve("/CDN/PC/DefaultPackage/Default/blob", body);
    HttpHelper::HttpHost = server.Host();
    std::string path = HttpHelper::GetHostServerVersionPath("blob");
    tasks::Task<Bytes> task = HttpHelper::Request(path);
    ASSERT_TRUE(StepUntil(world, [&] { return task.IsDone(); }));

    Bytes bytes = task.Result();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, std::vector<std::uint8_t>(body.begin(), body.end()));
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"发起请求" + path});
}

TEST_F(HttpHelperTest, RequestGivesNoneAfterThreeSecondsOfFrameTime) {
    server.Serve("/never", TestServer::Route{200, "too late", TestServer::Fault::Hold});
    std::string path = server.Host() + "/never";
    tasks::Task<Bytes> task = HttpHelper::Request(path);
    // The server must be holding the request before time is advanced, so that the wait is spent on
    // an open request.
    ASSERT_TRUE(StepUntil(world, [&] { return server.HeldCount() == 1; }));

    // The limit counts frame time, not clock time: 2.9 seconds in steps of 0.1 stay below 3, and
    // another 0.2 make 3.1 and pass it.
    world.StepFor(2.9, 0.1);
    EXPECT_FALSE(task.IsDone());
    world.StepFor(0.2, 0.1);

    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), std::nullopt);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"发起请求" + path, "Timeout!"}));
}

TEST_F(HttpHelperTest, RequestFailsWithTheRequestErrorOnAnErrorStatus) {
    std::string path = server.Url("/missing");
    tasks::Task<Bytes> task = HttpHelper::Request(path);
    ASSERT_TRUE(StepUntil(world, [&] { return task.IsDone(); }));

    // An error status makes the task fail, unlike a timeout, which completes it without a value.
    // Result() then throws the stored error.
    ASSERT_TRUE(task.IsFailed());
    try {
        (void)task.Result();
    } catch (const web::WebRequestError& error) {
        EXPECT_EQ(error.ResponseCode(), 404);
    }
    // The request line is the only one logged: the error goes to the caller and not to the log.
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"发起请求" + path});
}

} // namespace

} // namespace zorvik
