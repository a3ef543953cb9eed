#include "runtime/web/WebRequest.h"

#include "runtime/tasks/Cancellation.h"
#include "runtime/web/ExtraCaCertificates.h"
#include "runtime/web/Network.h"
#include "runtime/web/TestServer.h"
#include "runtime/web/WebDriver.h"
#include "runtime/web/WebSystem.h"
#include "support/TempFolder.h"
#include "support/World.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace zorvik {

namespace {

using testing_support::ResettingServer;
using testing_support::StepUntil;
using testing_support::TestServer;
using testing_support::World;
using web::WebRequest;
using web::WebResult;

// The server is declared before the world, so the world is torn down first and the server still
// stands while the engine ends.
class WebRequestTest : public ::testing::Test {
protected:
    // Awaits `request` the way a caller does and returns the task once it has ended.
    tasks::Task<> SendAndWait(WebRequest& request, tasks::CancellationToken token = {}) {
        // The task is returned even when it failed, so the caller decides what to expect of it.
        // The request is only borrowed and must outlive the wait.
        tasks::Task<> task = request.Send(std::move(token));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a task.
        EXPECT_TRUE(StepUntil(world, [&] { return task.IsDone(); }));
        return task;
    }

    TestServer server;
    World world;
};

TEST_F(WebRequestTest, KeepsTheBodyInMemory) {
    // The length is given because the constructor from a plain literal would stop at the zero
    // byte: 7 letters, the zero, 16 characters of text and the newline make 25.
    std::string body("version\0with a zero byte\n", 25);
    server.Serve("/file.bin", body);
    WebRequest request = WebRequest::Get(server.Url("/file.bin"));
    tasks::Task<> task = SendAndWait(request);

    EXPECT_TRUE(task.IsSucceeded());
    EXPECT_EQ(request.Result(), WebResult::Success);
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_EQ(request.Text(), body);
    // Text and Data must show the same bytes; the zero byte would reveal a body that was cut like
    // a C string.
    EXPECT_EQ(request.Data(), std::vector<std::uint8_t>(body.begin(), body.end()));
    EXPECT_EQ(request.Error(), "");
}

TEST_F(WebRequestTest, DiscardsTheBodyWhenAskedTo) {
    server.Serve("/file.bin", "some bytes");
    WebRequest request = WebRequest::Get(server.Url("/file.bin"), web::BodyMode::Discard);
    tasks::Task<> task = SendAndWait(request);

    EXPECT_TRUE(task.IsSucceeded());
    EXPECT_EQ(request.Result(), WebResult::Success);
    // An empty text is no sign of failure in this mode, since the result above is still Success.
    EXPECT_EQ(request.Text(), "");
}

TEST_F(WebRequestTest, TakesAnAddressWithoutSchemeAsHttp) {
    server.Serve("/a", "plain");
    WebRequest request = WebRequest::Get(server.Host() + "/a");
    tasks::Task<> task = SendAndWait(request);

    EXPECT_TRUE(task.IsSucceeded());
    EXPECT_EQ(request.Text(), "plain");
    // Url gives back the address as the caller wrote it, not the form completed with a scheme.
    EXPECT_EQ(request.Url(), server.Host() + "/a");
}

TEST(WithScheme, AddsHttpOnlyWhereNoSchemeIs) {
    struct Case {
        std::string url;
        std::string expected;
    };
    // The hard cases are a colon that belongs to a port, a host that merely begins with "ftp", and
    // a "://" that stands in the query and not at the front. A scheme in capitals counts as one
    // and keeps its spelling.
    const Case cases[] = {
        {"127.0.0.1:8080/CDN/PC/x", "http://127.0.0.1:8080/CDN/PC/x"},
        {"cdn.example.com/CDN/PC/x", "http://cdn.example.com/CDN/PC/x"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"ftp.example.com/x", "http://ftp.example.com/x"},
        {"cdn.example.com/a?next=http://b", "http://cdn.example.com/a?next=http://b"},
        {"http://h/x", "http://h/x"},
        {"https://h/x", "https://h/x"},
        {"HTTPS://h/x", "HTTPS://h/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(web::WithScheme(c.url), c.expected) << c.url;
}

// Walks through failures before, during and after the answer. A status outside 2xx is a
// ProtocolError with its code; a transfer that breaks is a ConnectionError, whose code is 0 unless
// the headers had already arrived.
TEST_F(WebRequestTest, EndsEachFailureWithItsOutcomeAndAnError) {
    ResettingServer resetting;
    server.Serve("/missing", TestServer::Route{404, "gone"});
    server.Serve("/broken", TestServer::Route{500, "oops"});
    // Half of the 4000 bytes arrive after good headers, so this case ends as a ConnectionError
    // that still reports code 200.
    server.Serve("/truncated", TestServer::Route{200, std::string(4000, 'x'), TestServer::Fault::Truncate});
    struct Case {
        std::string name;
        std::string url;
        WebResult result;
        long code;
        std::string error;
    };
    // An empty `error` means that the text is not compared, only that there is one. The status
    // lines are compared word for word.
    const Case cases[] = {
        {"404", server.Url("/missing"), WebResult::ProtocolError, 404, "HTTP/1.1 404 Not Found"},
        {"500", server.Url("/broken"), WebResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error"},
        {"dead port", "http://" + testing_support::DeadHost() + "/x", WebResult::ConnectionError, 0, ""},
        {"reset", "http://" + resetting.Host() + "/x", WebResult::ConnectionError, 0, ""},
        {"truncated", server.Url("/truncated"), WebResult::ConnectionError, 200, ""},
        {"not a web protocol", "file:///etc/hostname", WebResult::ConnectionError, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebRequest request = WebRequest::Get(c.url);
        tasks::Task<> task = SendAndWait(request);

        // A fatal check, because the code below asks the task for its failure.
        ASSERT_TRUE(task.IsFailed());
        EXPECT_EQ(request.Result(), c.result);
        EXPECT_EQ(request.ResponseCode(), c.code);
        EXPECT_FALSE(request.Error().empty());
        if (!c.error.empty()) {
            EXPECT_EQ(request.Error(), c.error);
        }
        // Result throws what ended the task. The exception must carry the same outcome and text as
        // the request, so a caller may look at either.
        try {
            task.Result();
        } catch (const web::WebRequestError& error) {
            EXPECT_EQ(error.Result(), c.result);
            EXPECT_EQ(error.what(), request.Error());
        }
    }
    // One case asks for this path, so a count of 1 shows that a refused request is not sent again.
    EXPECT_EQ(server.RequestCount("/missing"), 1);
}

// Only a complete 200 answer within the limit succeeds (a request without a range asks for the whole body, so
// a part, no content or an odd 2xx is no answer); a body past the limit is stopped as soon as it shows, and
// nothing past the limit is kept.
TEST_F(WebRequestTest, SmallGetsEndByTheirStatusAndStopAtTheirLimit) {
    server.Serve("/no-content", TestServer::Route{204, ""});
    server.Serve("/part", TestServer::Route{206, "1.1.7"});
    server.Serve("/odd-success", TestServer::Route{299, "99.0.0"});
    server.Serve("/moved", TestServer::Route{304, "1.0.3"});
    server.Serve("/endless", TestServer::Route{200, std::string(1024, '9'), TestServer::Fault::Endless});
    server.Serve("/huge", TestServer::Route{200, "", TestServer::Fault::Huge, 100u << 20});
    server.Serve("/at-limit", std::string(web::SmallBodyLimit, '1'));
    server.Serve("/past-limit", std::string(web::SmallBodyLimit + 1, '1'));
    struct Case {
        std::string path;
        web::BodyMode mode;
        WebResult result;
        std::size_t kept;
    };
    const Case cases[] = {
        {"/no-content", web::BodyMode::Memory, WebResult::ProtocolError, 0},
        {"/part", web::BodyMode::Memory, WebResult::ProtocolError, 5},
        {"/odd-success", web::BodyMode::Memory, WebResult::ProtocolError, 6},
        {"/moved", web::BodyMode::Memory, WebResult::ProtocolError, 0},
        {"/endless", web::BodyMode::Memory, WebResult::BodyTooLarge, web::SmallBodyLimit},
        {"/endless", web::BodyMode::Discard, WebResult::BodyTooLarge, 0},
        // The test server compresses text for a request that offers it, so these answers announce the length
        // of their compressed body, and the decoded body is cut at the limit.
        {"/huge", web::BodyMode::Memory, WebResult::BodyTooLarge, web::SmallBodyLimit},
        {"/at-limit", web::BodyMode::Memory, WebResult::Success, web::SmallBodyLimit},
        {"/past-limit", web::BodyMode::Memory, WebResult::BodyTooLarge, web::SmallBodyLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WebRequest request = WebRequest::Get(server.Url(c.path), c.mode);
        tasks::Task<> task = SendAndWait(request);

        EXPECT_EQ(request.Result(), c.result);
        EXPECT_EQ(task.IsSucceeded(), c.result == WebResult::Success);
        EXPECT_EQ(request.Text().size(), c.kept);
        if (c.result == WebResult::BodyTooLarge) {
            EXPECT_EQ(request.Error(), "The answer is larger than 4096 bytes; the transfer was stopped");
        }
        if (c.result == WebResult::ProtocolError && c.path != "/moved") {
            EXPECT_THAT(request.Error(), ::testing::EndsWith(": only 200 is a whole answer"));
        }
    }
    // A 100 MB answer announced as such is refused before its body is read.
    EXPECT_LT(server.SentBytes("/huge"), std::size_t{32} << 20);
}

TEST_F(WebRequestTest, QuotesOnlyAPrefixOfALongStatusLine) {
    // The reason phrase alone has 5000 characters. The zero Content-Length completes the answer,
    // so it ends by its status and not as a broken transfer.
    ResettingServer raw("HTTP/1.1 503 " + std::string(5000, 'R') + "\r\nContent-Length: 0\r\n\r\n");
    WebRequest request = WebRequest::Get("http://" + raw.Host() + "/");
    EXPECT_TRUE(SendAndWait(request).IsFailed());

    EXPECT_EQ(request.Result(), WebResult::ProtocolError) << request.Error();
    // The quoted part keeps the front of the line, where the status code stands, and drops the
    // long tail.
    EXPECT_LT(request.Error().size(), 100u);
    EXPECT_TRUE(request.Error().starts_with("HTTP/1.1 503 RRR")) << request.Error();
}

// An HTTPS server with a certificate nobody vouches for: the peer check must refuse it.
// A peer whose certificate no CA vouches for is refused; with --ca-file's extra CAs, the one they vouch for
// is taken and every other is still refused.
TEST_F(WebRequestTest, VerifiesHttpsPeersAgainstTheSystemAndTheExtraCas) {
    testing_support::TempFolder folder;
    auto makeCertificate = [&](const std::string& name) {
        std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            (folder / (name + ".key")).string() + " -out " + (folder / (name + ".pem")).string() +
            " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return folder / (name + ".pem");
    };
    std::filesystem::path peer = makeCertificate("peer");
    std::filesystem::path other = makeCertificate("other");
    std::filesystem::path notPem = folder / "not.pem";
    std::ofstream(notPem) << "not a certificate\n";
    httplib::SSLServer tls(peer.c_str(), (folder / "peer.key").c_str());
    // A kept connection would hold the server's stop for its whole keep-alive time.
    tls.set_keep_alive_max_count(1);
    int served = 0;
    tls.Get("/x", [&](const httplib::Request&, httplib::Response& response) {
        ++served;
        response.set_content("secret", "text/plain");
    });
    int port = tls.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::yield();

    struct Case {
        const char* name;
        std::optional<std::filesystem::path> extra;
        bool accepted;
    };
    for (const Case& c : {Case{"system store alone", std::nullopt, false}, Case{"another CA", other, false},
                          Case{"the peer's CA", peer, true}}) {
        SCOPED_TRACE(c.name);
        web::ExtraCaCertificates::Clear();
        if (c.extra) {
            ASSERT_TRUE(web::ExtraCaCertificates::Load(*c.extra));
        }
        int servedBefore = served;
        WebRequest request = WebRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/x");
        tasks::Task<> task = SendAndWait(request);
        if (c.accepted) {
            EXPECT_TRUE(task.IsSucceeded());
            EXPECT_EQ(request.Text(), "secret");
        } else {
            ASSERT_TRUE(task.IsFailed());
            EXPECT_EQ(request.Result(), WebResult::ConnectionError);
            EXPECT_NE(request.Error().find("certificate"), std::string::npos) << request.Error();
            EXPECT_EQ(served, servedBefore);
        }
    }
    web::ExtraCaCertificates::Clear();
    tls.stop();
    thread.join();

    auto missing = web::ExtraCaCertificates::Load(folder / "missing.pem");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("cannot read"), std::string::npos) << missing.Error();
    auto text = web::ExtraCaCertificates::Load(notPem);
    ASSERT_FALSE(text);
    EXPECT_NE(text.Error().find("holds no PEM certificate"), std::string::npos) << text.Error();
}

// Whether this machine's kernel lets a listening socket take data in a SYN (the server bit of the Fast Open
// setting; clients have theirs by default).
bool ServersMayTakeFastOpen() {
    int setting = 0;
    std::ifstream("/proc/sys/net/ipv4/tcp_fastopen") >> setting;
    return (setting & 2) != 0;
}

// Connections this network namespace accepted with data in their SYN.
long AcceptedWithDataInTheSyn() {
    std::ifstream netstat("/proc/net/netstat");
    std::string names;
    std::string values;
    while (std::getline(netstat, names) && std::getline(netstat, values)) {
        if (!names.starts_with("TcpExt:"))
            continue;
        std::istringstream nameWords(names);
        std::istringstream valueWords(values);
        std::string name;
        std::string prefix;
        nameWords >> prefix;
        valueWords >> prefix;
        long value = 0;
        while (nameWords >> name && valueWords >> value)
            if (name == "TCPFastOpenPassive")
                return value;
    }
    return 0;
}

// New connections ask for TCP Fast Open. A server that offers it gets the request, or the TLS hello, in the
// first packet of every connection after the one that fetched its cookie (where the kernel lets servers take
// it); a server that does not offer it gets an ordinary handshake, also while the kernel holds a cookie for
// its address from the other server, and every request is answered either way.
TEST_F(WebRequestTest, FastOpenWhereTheServerOffersItAndAnOrdinaryHandshakeWhereNot) {
    testing_support::TempFolder folder;
    std::string key = (folder / "peer.key").string();
    std::string certificate = (folder / "peer.pem").string();
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                          "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                          key + " -out " + certificate + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(web::ExtraCaCertificates::Load(certificate));

    struct Case {
        const char* name;
        bool tls;
        bool fastOpen;
    };
    for (const Case& c : {Case{"HTTP, Fast Open", false, true}, Case{"HTTP, none", false, false},
                          Case{"HTTPS, Fast Open", true, true}, Case{"HTTPS, none", true, false}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<httplib::Server> http =
            c.tls ? std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())
                  : std::make_unique<httplib::Server>();
        // One request a connection: each request after the first opens a new one.
        http->set_keep_alive_max_count(1);
        if (c.fastOpen)
            http->set_socket_options([](int socket) {
                httplib::default_socket_options(socket);
                int queue = 16;
                setsockopt(socket, IPPROTO_TCP, TCP_FASTOPEN, &queue, sizeof queue);
            });
        http->Get("/x", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("answer", "text/plain");
        });
        int port = http->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        std::thread thread([&] { http->listen_after_bind(); });
        while (!http->is_running())
            std::this_thread::yield();

        long acceptedBefore = AcceptedWithDataInTheSyn();
        std::string url = fmt::format("{}://127.0.0.1:{}/x", c.tls ? "https" : "http", port);
        for (int round = 0; round < 3; ++round) {
            WebRequest request = WebRequest::Get(url);
            tasks::Task<> task = SendAndWait(request);
            EXPECT_TRUE(task.IsSucceeded()) << request.Error();
            EXPECT_EQ(request.Text(), "answer");
        }
        if (c.fastOpen && ServersMayTakeFastOpen()) {
            EXPECT_GE(AcceptedWithDataInTheSyn() - acceptedBefore, 2);
        }
        http->stop();
        thread.join();
    }
    web::ExtraCaCertificates::Clear();
}

TEST_F(WebRequestTest, AbortsOnCancellationCountedInFrameTime) {
    server.Serve("/slow", TestServer::Route{200, "late", TestServer::Fault::Hold});
    WebRequest request = WebRequest::Get(server.Url("/slow"));
    tasks::CancellationSource timeout;
    timeout.CancelAfter(3);
    tasks::Task<> task = request.Send(timeout.Token());
    // Waits until the server holds the request, so that the time-out meets a transfer in flight.
    // These frames count towards the 3 seconds as well: 100 of them take 100 * 0.0005 = 0.05.
    ASSERT_TRUE(StepUntil(world, [&] { return server.HeldCount() == 1; }));

    // With 0.05 seconds already spent this reaches 2.95, still short of 3; the next 0.2 seconds go
    // past it. No real time of that length has to pass.
    world.StepFor(2.9, 0.1);
    EXPECT_FALSE(task.IsDone());
    world.StepFor(0.2, 0.1);

    ASSERT_TRUE(task.IsFailed());
    try {
        // A cancelled token surfaces as CancelledError, not as WebRequestError, and carries the
        // token, so a caller can tell its own time-out from another cancellation.
        task.Result();
        ADD_FAILURE() << "a cancelled request must not succeed";
    } catch (const tasks::CancelledError& cancelled) {
        EXPECT_EQ(cancelled.Token(), timeout.Token());
    }
    EXPECT_EQ(request.Result(), WebResult::Aborted);
    EXPECT_EQ(request.Error(), "Request aborted");
    // The transfer itself must be gone too, not just the wait for it.
    EXPECT_EQ(web::WebSystem::Instance().ActiveCount(), 0u);

    // The answer that comes after the abort changes nothing.
    server.Release();
    // Gives the released answer several frames in which it could wrongly overwrite the outcome.
    world.StepFor(0.5, 0.1);
    EXPECT_EQ(request.Result(), WebResult::Aborted);
}

TEST_F(WebRequestTest, AnAnswerPumpedInTheFrameTheTimeOutRunsOutStillCounts) {
    server.Serve("/a", "just in time");
    WebRequest request = WebRequest::Get(server.Url("/a"));
    tasks::CancellationSource timeout;
    // The source has no time set; the system added below cancels it at the chosen moment.
    tasks::Task<> task = request.Send(timeout.Token());
    // Runs after the web pump, before the waits resume: the time-out fires in the frame the answer arrived.
    world.Engine().AddSystem(engine::Engine::Phase::Update, [&] {
        // The request is done as soon as its answer is in, while the task awaiting it has yet to
        // resume. Cancelling in that gap puts both events into one frame. The lambda refers to
        // locals of this test, so the world must not be stepped after they are gone.
        if (request.IsDone())
            timeout.Cancel();
    });
    ASSERT_TRUE(StepUntil(world, [&] { return task.IsDone(); }));

    // Shows that the cancellation really fired; without it the success below would prove nothing.
    EXPECT_TRUE(timeout.IsCancellationRequested());
    EXPECT_TRUE(task.IsSucceeded());
    EXPECT_EQ(request.Result(), WebResult::Success);
    EXPECT_EQ(request.Text(), "just in time");
}

TEST_F(WebRequestTest, AnAbortOrADroppedRequestEndsTheAwait) {
    server.Serve("/slow", TestServer::Route{200, "late", TestServer::Fault::Hold});
    WebRequest aborted = WebRequest::Get(server.Url("/slow"));
    tasks::Task<> abortedTask = aborted.Send();
    // Held in an optional so that the request can be destroyed while its task is still waiting.
    std::optional<WebRequest> dropped = WebRequest::Get(server.Url("/slow"));
    tasks::Task<> droppedTask = dropped->Send();
    ASSERT_TRUE(StepUntil(world, [&] { return server.HeldCount() == 2; }));

    aborted.Abort();
    dropped.reset();
    // One frame has to be enough for both waits to end.
    world.Step();

    for (tasks::Task<>* task : {&abortedTask, &droppedTask}) {
        ASSERT_TRUE(task->IsFailed());
        // No token was cancelled here, so both tasks fail with WebRequestError, unlike a time-out.
        EXPECT_THROW(task->Result(), web::WebRequestError);
    }
    EXPECT_EQ(aborted.Result(), WebResult::Aborted);
    EXPECT_EQ(web::WebSystem::Instance().ActiveCount(), 0u);
}

TEST_F(WebRequestTest, SeveralRequestsRunAtOnce) {
    server.Serve("/a", "first");
    server.Serve("/b", "second");
    WebRequest a = WebRequest::Get(server.Url("/a"));
    WebRequest b = WebRequest::Get(server.Url("/b"));
    tasks::Task<> first = a.Send();
    tasks::Task<> second = b.Send();
    // Both were sent before the first frame, so they are under way together. Either may finish
    // first, and each must end up with its own body.
    ASSERT_TRUE(StepUntil(world, [&] { return first.IsDone() && second.IsDone(); }));

    EXPECT_EQ(a.Text(), "first");
    EXPECT_EQ(b.Text(), "second");
}

// Paced at one frame per second, as the frame loop runs: each request leaves in the frame it is made, its
// answer is taken in while the loop waits, and the loop wakes for it, so each await costs one frame and the
// frames do not wait out their period (each that did would add a third of a second of frame time).
TEST(WebSystem, EachAwaitInTheFrameLoopCostsOneFrame) {
    TestServer server;
    server.Serve("/a", "one");
    World world;
    engine::Engine& engine = world.Engine();
    engine.App().targetFrameRate = 1;
    std::vector<std::uint64_t> resumedIn;
    auto chain = [&]() -> tasks::Task<> {
        for (int i = 0; i < 3; ++i) {
            WebRequest request = WebRequest::Get(server.Url("/a"));
            co_await request.Send();
            resumedIn.push_back(engine.Time().frameCount);
        }
        engine.Quit();
    };
    std::optional<tasks::Task<>> task;
    int started = engine.AddSystem(engine::Engine::Phase::Singletons, [&] {
        engine.RemoveSystem(started);
        task = chain();
    });
    EXPECT_EQ(engine.Run(), 0);
    ASSERT_TRUE(task->IsSucceeded());
    EXPECT_EQ(resumedIn, (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_LT(engine.Time().unscaledTime, 0.3);
}

// Two worlds live one after the other while the WebSystem instance stays. The second round shows
// that requests work with a new engine after the first one ended with a transfer open.
TEST(WebSystem, FollowsTheEngineOfTheDayAndUnwindsWithIt) {
    TestServer server;
    server.Serve("/a", "one");
    server.Serve("/slow", TestServer::Route{200, "late", TestServer::Fault::Hold});
    // Declared outside the loop so that the request and its task outlive the engine they were sent
    // in.
    std::optional<WebRequest> held;
    std::optional<tasks::Task<>> heldTask;
    for (int engine = 0; engine < 2; ++engine) {
        World world;
        WebRequest request = WebRequest::Get(server.Url("/a"));
        tasks::Task<> task = request.Send();
        ASSERT_TRUE(StepUntil(world, [&] { return task.IsDone(); })) << "engine " << engine;
        EXPECT_EQ(request.Text(), "one");
        // Only the first engine leaves a request behind. It is held at the server when the world
        // goes out of scope at the end of this round.
        if (engine == 0) {
            held = WebRequest::Get(server.Url("/slow"));
            heldTask = held->Send();
            ASSERT_TRUE(StepUntil(world, [&] { return server.HeldCount() == 1; }));
        }
    }
    // The first engine's end cancelled the wait and aborted the transfer.
    ASSERT_TRUE(heldTask->IsFailed());
    // The wait ends with CancelledError because the engine's end cancelled it; the request itself
    // reports Aborted.
    EXPECT_THROW(heldTask->Result(), tasks::CancelledError);
    EXPECT_EQ(held->Result(), WebResult::Aborted);
    EXPECT_EQ(web::WebSystem::Instance().ActiveCount(), 0u);
}

TEST(Network, ReportsTheOverrideUntilCleared) {
    web::Network::SetReachabilityOverride(web::NetworkReachability::NotReachable);
    EXPECT_EQ(web::Network::Reachability(), web::NetworkReachability::NotReachable);
    web::Network::SetReachabilityOverride(web::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(web::Network::Reachability(), web::NetworkReachability::ReachableViaCarrierDataNetwork);
    // The override belongs to the class and not to an object, so it would reach into later tests.
    // The checks above are not fatal, so this line is reached even when they fail.
    web::Network::SetReachabilityOverride(std::nullopt);
}

} // namespace

namespace {

// Packs the whole text in one call and returns a complete gzip stream.
std::string Gzip(const std::string& text) {
    z_stream stream{};
    // 16 + the window bits: a gzip wrapper rather than a zlib one.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // deflateBound needs the initialised stream and gives an upper bound for the packed size, so a
    // single deflate with Z_FINISH has room to reach Z_STREAM_END.
    std::string out(deflateBound(&stream, text.size()), '\0');
    // zlib's input pointer is not const by default, but deflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer from the upper bound to the bytes really written; zeros left at the end
    // would become part of the answer.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Serves `/text` gzipped, as a server with compression for text answers does, and keeps the request headers.
class CompressingServer {
public:
    explicit CompressingServer(std::string text) : _text(std::move(text)) {
        // One request per connection: the client keeps its connection open, and the server's stop would
        // wait out the keep-alive time-out (five seconds) for it.
        _server.set_keep_alive_max_count(1);
        _server.Get("/text", [this](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on a server thread while the test reads the headers on its own, so
            // both take this lock.
            std::lock_guard lock(_mutex);
            // Each request replaces the headers of the one before.
            _seen = request.headers;
            response.set_header("Content-Encoding", "gzip");
            response.set_content(Gzip(_text), "application/json");
        });
        // The port is taken before the thread starts, so Url is right as soon as the constructor
        // returns.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~CompressingServer() {
        // The stop makes listen_after_bind return; a join without it would wait forever.
        _server.stop();
        _thread.join();
    }
    // Has no scheme, so these tests also rely on the request adding http.
    [[nodiscard]] std::string Url() const { return fmt::format("127.0.0.1:{}/text", _port); }
    [[nodiscard]] std::string Header(const std::string& name) {
        std::lock_guard lock(_mutex);
        // httplib compares header names without regard to case. A missing header gives an empty
        // string.
        auto found = _seen.find(name);
        return found == _seen.end() ? std::string() : found->second;
    }

private:
    std::string _text;
    httplib::Server _server;
    int _port = 0;
    // Started in the constructor's body, when the mutex and headers declared below it already
    // exist.
    std::thread _thread;
    std::mutex _mutex;
    httplib::Headers _seen;
};

TEST(WebRequestManners, SaysWhoItIsAndTakesTextCompressed) {
    World world;
    // 3000 characters stay below the limit of 4096 once decoded, so the request can succeed.
    std::string version(3000, '7');
    CompressingServer server(version);
    WebRequest request = WebRequest::Get(server.Url());
    tasks::Task<> task = request.Send();
    ASSERT_TRUE(StepUntil(world, [&] { return task.IsDone(); }));

    EXPECT_EQ(request.Result(), WebResult::Success) << request.Error();
    // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 3000 characters.
    EXPECT_TRUE(request.Text() == version) << "decoded on the way in";
    // The whole header must match: a version of three numbers and something in parentheses, as in
    // "zorvik-launcher/1.2.3 (x)".
    EXPECT_TRUE(
        std::regex_match(server.Header("User-Agent"), std::regex(R"(zorvik-launcher/\d+\.\d+\.\d+ \(.+\))")))
        << server.Header("User-Agent");
    EXPECT_NE(server.Header("Accept-Encoding").find("gzip"), std::string::npos)
        << server.Header("Accept-Encoding");
}

TEST(WebRequestManners, TheBodyLimitCountsTheDecodedBytes) {
    World world;
    // A few dozen bytes on the wire that unpack to twenty times the limit.
    CompressingServer server(std::string(20 * web::SmallBodyLimit, 'a'));
    WebRequest request = WebRequest::Get(server.Url());
    tasks::Task<> task = request.Send();
    ASSERT_TRUE(StepUntil(world, [&] { return task.IsDone(); }));
    // The decoded text has 20 * 4096 = 81,920 bytes. Counting the packed bytes would let it
    // through as a success.
    EXPECT_EQ(request.Result(), WebResult::BodyTooLarge);
}

} // namespace

} // namespace zorvik
