#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace zorvik::testing_support {

// A real HTTP server on 127.0.0.1, on a free port, with faults on demand. Routes can be changed while it
// runs.
class TestServer {
public:
    enum class Fault {
        None,
        // Keeps the request waiting, without an answer, until Release or the server stops.
        Hold,
        // Sends the headers and half the body, then closes the connection.
        Truncate,
        // Sends the headers (with the whole body's length) and half the body, then waits, as Hold does,
        // before it closes the connection.
        Stall,
        // Sends the body over and over without end (chunked, no length), until the client goes away.
        Endless,
        // Announces a body of `length` bytes and sends zeros until they are sent or the client goes away.
        Huge,
    };
    struct Route {
        int status = 200;
        std::string body;
        Fault fault = Fault::None;
        std::size_t length = 0;
    };

    TestServer();
    // Lets held requests go and stops.
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Paths not served answer 404.
    void Serve(const std::string& path, Route route);
    void Serve(const std::string& path, std::string body) { Serve(path, Route{200, std::move(body)}); }
    // Held requests answer their route now, as it stands.
    void Release();

    // "127.0.0.1:PORT", without a scheme.
    [[nodiscard]] std::string Host() const;
    [[nodiscard]] std::string Url(const std::string& path) const { return "http://" + Host() + path; }
    [[nodiscard]] int RequestCount(const std::string& path) const;
    [[nodiscard]] int TotalRequestCount() const;
    [[nodiscard]] int HeldCount() const;
    // Body bytes handed to the connections of `path` so far (streamed faults only).
    [[nodiscard]] std::size_t SentBytes(const std::string& path) const;

private:
    // Waits for the next Release (or the stop); false when the server is stopping. `lock` holds _mutex.
    bool WaitForRelease(std::unique_lock<std::mutex>& lock);

    std::unique_ptr<httplib::Server> _server;
    int _port = 0;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::condition_variable _released;
    std::map<std::string, Route> _routes;
    std::map<std::string, int> _requests;
    std::map<std::string, std::size_t> _sent;
    int _held = 0;
    int _releases = 0;
    bool _stopping = false;
};

// Accepts connections on 127.0.0.1 and resets each one as soon as its request has arrived; given an answer,
// writes those raw bytes first and closes in order instead.
class ResettingServer {
public:
    explicit ResettingServer(std::string answer = "");
    ~ResettingServer();
    ResettingServer(const ResettingServer&) = delete;
    ResettingServer& operator=(const ResettingServer&) = delete;

    [[nodiscard]] std::string Host() const { return "127.0.0.1:" + std::to_string(_port); }

private:
    int _socket = -1;
    int _port = 0;
    std::thread _thread;
};

// "127.0.0.1:PORT" of a port on which nothing listens.
[[nodiscard]] std::string DeadHost();

} // namespace zorvik::testing_support
