/*
 * Runs small loopback servers that give web tests both proper answers and chosen failures.
 * TestServer hands GET requests to one handler, which looks up the path's route under _mutex and
 * answers it according to its fault. Held and stalled requests sleep on _released until Release
 * bumps a counter or the destructor sets _stopping. The streaming callbacks run after the handler
 * has returned, so they carry copies of the route or path and take the mutex again for shared
 * state. ResettingServer works on raw sockets instead, handling one client at a time on its own
 * thread.
 */
#include "runtime/web/TestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvik::testing_support {

namespace {

// Returns a listening socket that the caller must close, and stores its port in `port`.
int ListenOnLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

TestServer::TestServer() : _server(std::make_unique<httplib::Server>()) {
    // One request per connection: a connection kept alive would hold the server's stop for seconds.
    _server->set_keep_alive_max_count(1);
    _server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(_mutex);
        // Counted before the route lookup, so requests answered with 404 and those still held are
        // included.
        ++_requests[request.path];
        auto found = _routes.find(request.path);
        if (found != _routes.end() && found->second.fault == Fault::Hold) {
            if (!WaitForRelease(lock))
                return;
            // The wait gave up the mutex, so Serve may have replaced the route meanwhile. A route
            // that is still Hold is now answered like None and is not held a second time.
            found = _routes.find(request.path);
        }
        if (found == _routes.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        Route route = found->second;
        std::string path = request.path;
        response.status = route.status;
        switch (route.fault) {
        case Fault::None:
        case Fault::Hold:
            response.set_content(route.body, "application/octet-stream");
            return;
        case Fault::Truncate:
        case Fault::Stall:
            // The full size is announced but only half is written: for a body of 4000 bytes the
            // client gets 2000, then returning false ends the connection.
            response.set_content_provider(
                route.body.size(), "application/octet-stream",
                [this, route, path](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset > 0)
                        return false;
                    sink.write(route.body.data(), route.body.size() / 2);
                    if (route.fault == Fault::Stall) {
                        std::unique_lock held(_mutex);
                        WaitForRelease(held);
                    }
                    return false;
                });
            return;
        case Fault::Endless:
            // Not a text type, so not compressed: a compressor holds megabytes of a repeating body before
            // its first byte goes out, and the client would wait for them.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this, route, path](std::size_t, httplib::DataSink& sink) {
                                                      // Written without the mutex, so a client that reads
                                                      // slowly does not block Serve, the counters or other
                                                      // requests.
                                                      if (!sink.write(route.body.data(), route.body.size()))
                                                          return false;
                                                      std::lock_guard counted(_mutex);
                                                      // Adds up over all requests to this path, while Huge
                                                      // below stores the position of its latest write.
                                                      _sent[path] += route.body.size();
                                                      return !_stopping;
                                                  });
            return;
        case Fault::Huge:
            response.set_content_provider(
                route.length, "application/octet-stream",
                [this, path](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    static const std::string zeros(64 * 1024, '\0');
                    // `length` is what remains of the body: 100 KiB goes out as a piece of 64 KiB
                    // and then one of 36 KiB.
                    std::size_t piece = std::min(length, zeros.size());
                    if (!sink.write(zeros.data(), piece))
                        return false;
                    std::lock_guard counted(_mutex);
                    _sent[path] = offset + piece;
                    return !_stopping;
                });
            return;
        }
    });
    // Binding comes before the thread starts, so the port is known and a failure can still throw
    // from the constructor.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // A stop before the accept loop runs would be lost, and the loop would never end.
    while (!_server->is_running())
        std::this_thread::yield();
}

TestServer::~TestServer() {
    {
        // Set under the mutex so that a waiter cannot check the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _released.notify_all();
    // Held handlers must have been woken by now, because the join below waits for the listening
    // thread, which in turn waits for its workers.
    _server->stop();
    _thread.join();
}

bool TestServer::WaitForRelease(std::unique_lock<std::mutex>& lock) {
    ++_held;
    // Remembers the count on entry, so only a later Release lets this request go. Entering at 2,
    // it wakes when the count becomes 3; a request arriving after that waits for 4.
    int releases = _releases;
    _released.wait(lock, [&] { return _stopping || _releases != releases; });
    --_held;
    return !_stopping;
}

std::size_t TestServer::SentBytes(const std::string& path) const {
    std::lock_guard lock(_mutex);
    auto found = _sent.find(path);
    return found == _sent.end() ? 0 : found->second;
}

// Replaces any earlier route for the path. Answers already being streamed keep their own copy.
void TestServer::Serve(const std::string& path, Route route) {
    std::lock_guard lock(_mutex);
    _routes[path] = std::move(route);
}

void TestServer::Release() {
    {
        std::lock_guard lock(_mutex);
        ++_releases;
    }
    _released.notify_all();
}

std::string TestServer::Host() const {
    return "127.0.0.1:" + std::to_string(_port);
}

int TestServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(_mutex);
    auto found = _requests.find(path);
    return found == _requests.end() ? 0 : found->second;
}

int TestServer::TotalRequestCount() const {
    std::lock_guard lock(_mutex);
    int total = 0;
    for (const auto& [path, count] : _requests)
        total += count;
    return total;
}

// Includes stalled bodies as well as held requests, since both wait in WaitForRelease.
int TestServer::HeldCount() const {
    std::lock_guard lock(_mutex);
    return _held;
}

ResettingServer::ResettingServer(std::string answer) {
    // Not in the initialiser list: _port's own initialiser would run after it and undo the port.
    _socket = ListenOnLoopback(_port);
    // The socket and the answer are captured by value, so the thread reads no members of the
    // object.
    _thread = std::thread([fd = _socket, answer = std::move(answer)] {
        while (true) {
            int client = accept(fd, nullptr, nullptr);
            if (client < 0)
                return;
            // Wait for the request, then close with a reset (linger of zero) instead of an orderly end.
            pollfd readable{client, POLLIN, 0};
            poll(&readable, 1, 5000);
            char buffer[4096];
            (void)!recv(client, buffer, sizeof buffer, 0);
            if (!answer.empty()) {
                (void)!send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                // Ends the stream after the answer's last byte; `continue` then skips the zero
                // linger, which could discard bytes not yet delivered.
                shutdown(client, SHUT_WR);
                close(client);
                continue;
            }
            linger reset{1, 0};
            setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(client);
        }
    });
}

ResettingServer::~ResettingServer() {
    // On Linux this wakes a thread blocked in accept, which then fails and ends the loop; close
    // alone would leave it blocked and the join waiting.
    shutdown(_socket, SHUT_RDWR);
    close(_socket);
    _thread.join();
}

// Borrows a free port from the kernel and closes it again, so connecting is refused. The port is
// not reserved after the return.
std::string DeadHost() {
    int port = 0;
    int fd = ListenOnLoopback(port);
    close(fd);
    return "127.0.0.1:" + std::to_string(port);
}

} // namespace zorvik::testing_support
