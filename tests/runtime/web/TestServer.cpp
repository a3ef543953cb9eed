#include "runtime/web/TestServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

int ListenOnLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        ++_requests[request.path];
        auto found = _routes.find(request.path);
        if (found != _routes.end() && found->second.fault == Fault::Hold) {
            ++_held;
            int releases = _releases;
            _released.wait(lock, [&] { return _stopping || _releases != releases; });
            --_held;
            if (_stopping)
                return;
            found = _routes.find(request.path);
        }
        if (found == _routes.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        Route route = found->second;
        response.status = route.status;
        if (route.fault != Fault::Truncate) {
            response.set_content(route.body, "application/octet-stream");
            return;
        }
        response.set_content_provider(route.body.size(), "application/octet-stream",
                                      [route](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset > 0)
                                              return false;
                                          sink.write(route.body.data(), route.body.size() / 2);
                                          return true;
                                      });
    });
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
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _released.notify_all();
    _server->stop();
    _thread.join();
}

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

int TestServer::HeldCount() const {
    std::lock_guard lock(_mutex);
    return _held;
}

ResettingServer::ResettingServer() : _socket(ListenOnLoopback(_port)) {
    _thread = std::thread([fd = _socket] {
        while (true) {
            int client = accept(fd, nullptr, nullptr);
            if (client < 0)
                return;
            // Wait for the request, then close with a reset (linger of zero) instead of an orderly end.
            pollfd readable{client, POLLIN, 0};
            poll(&readable, 1, 5000);
            char buffer[4096];
            (void)!recv(client, buffer, sizeof buffer, 0);
            linger reset{1, 0};
            setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(client);
        }
    });
}

ResettingServer::~ResettingServer() {
    shutdown(_socket, SHUT_RDWR);
    close(_socket);
    _thread.join();
}

std::string DeadHost() {
    int port = 0;
    int fd = ListenOnLoopback(port);
    close(fd);
    return "127.0.0.1:" + std::to_string(port);
}

} // namespace testing_support
