/*
 * Runs an HTTP or HTTPS server inside the test process that can spoil its answers on request and
 * keeps a record of what it was asked. A request first passes Gate, which may hold it, then Handle
 * books it under the lock, copies its route and picks the answer by the route's fault. Bodies that
 * stop early or drip come from providers that the library calls after Handle has returned. Pool
 * threads and the test share the routes, counters and flags under one mutex, with one condition
 * variable to wake the waiters.
 */
#include "FaultServer.h"

#include <chrono>
#include <stdexcept>
#include <sys/socket.h>

namespace zorvik::download_testing {

FaultServer::FaultServer(std::size_t requestsPerConnection, const std::optional<TlsIdentity>& tls)
    : _server(tls ? std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str())
                  : std::make_unique<httplib::Server>()),
      _scheme(tls ? "https" : "http") {
    _server->set_keep_alive_max_count(requestsPerConnection);
    // Enough threads that the server never limits the client's concurrency, whatever the machine.
    _server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    _server->Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    });
    int listener = -1;
    // bind_to_any_port runs this callback before it returns, so the local may be captured by
    // reference; the descriptor is kept for the second listen below.
    _server->set_socket_options([&listener](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listener = socket;
    });
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0)
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    // The library listens with a backlog of 5; ten clients connecting at once would see dropped handshakes
    // and a second's wait for the retransmission. Listening again only raises the backlog.
    listen(listener, 64);
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet, and the join would then wait
    // forever.
    while (!_server->is_running())
        std::this_thread::yield();
}

FaultServer::~FaultServer() {
    {
        // The flag must be up before the join: the listening thread waits for its pool threads,
        // and a stalled body leaves its wait only when it sees the flag.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _server->stop();
    _thread.join();
}

void FaultServer::Serve(const std::string& name, std::string body, Fault fault, std::size_t at) {
    std::lock_guard lock(_mutex);
    // Serving a name again replaces the whole route, so its request count, ranges and last headers
    // start afresh.
    _routes[name] = Route{std::move(body), fault, at, 0, {}, {}};
}

std::string FaultServer::Url(const std::string& name) const {
    return _scheme + "://127.0.0.1:" + std::to_string(_port) + "/" + name;
}

std::vector<FaultServer::Visit> FaultServer::Visits() {
    std::lock_guard lock(_mutex);
    return _visits;
}

int FaultServer::Requests(const std::string& name) {
    std::lock_guard lock(_mutex);
    return _routes[name].requests;
}

std::string FaultServer::LastHeader(const std::string& name, const std::string& header) {
    std::lock_guard lock(_mutex);
    const httplib::Headers& headers = _routes[name].lastHeaders;
    auto found = headers.find(header);
    return found == headers.end() ? std::string() : found->second;
}

std::vector<std::string> FaultServer::Ranges(const std::string& name) {
    std::lock_guard lock(_mutex);
    return _routes[name].ranges;
}

int FaultServer::MaxInFlight() {
    std::lock_guard lock(_mutex);
    return _maxInFlight;
}

void FaultServer::HoldUntilInFlight(int count, double seconds) {
    std::lock_guard lock(_mutex);
    _gateCount = count;
    _gateSeconds = seconds;
}

bool FaultServer::WaitForStalls(int count) {
    std::unique_lock lock(_mutex);
    // _stalls does not go down, so `count` is a total since the server was made, not the number of
    // new stalls.
    return _changed.wait_for(lock, std::chrono::seconds(30), [&] { return _stalls >= count; });
}

void FaultServer::Gate() {
    std::unique_lock lock(_mutex);
    // Without a hold the lock is kept from here to the decrement, so the maximum passes one only
    // when requests wait together below.
    _maxInFlight = std::max(_maxInFlight, ++_inFlight);
    _changed.notify_all();
    if (_gateCount > 0) {
        _changed.wait_for(lock, std::chrono::duration<double>(_gateSeconds),
                          [&] { return _inFlight >= _gateCount || _stopping; });
        // The first request to wake ends the hold for all. With a count of 4 its decrement leaves
        // 3 in flight, and the others would go on waiting if the 4 still stood; against 0 they
        // pass.
        _gateCount = 0;
        _changed.notify_all();
    }
    --_inFlight;
}

void FaultServer::Handle(const httplib::Request& request, httplib::Response& response) {
    Gate();
    Route route;
    int attempt = 0;
    {
        std::lock_guard lock(_mutex);
        _visits.push_back({request.method, request.matches[1], request.remote_port});
        auto found = _routes.find(request.matches[1]);
        if (found == _routes.end()) {
            response.status = 404;
            return;
        }
        // HEAD requests land here as well and are counted, so a HEAD can use up the first attempt
        // of the "once" faults.
        attempt = ++found->second.requests;
        found->second.ranges.push_back(request.get_header_value("Range"));
        found->second.lastHeaders = request.headers;
        // A copy, so that the body can be read, or changed by WrongBytes, after the lock is
        // released.
        route = found->second;
    }
    bool first = attempt == 1;
    switch (route.fault) {
    case Fault::NotFound:
        response.status = 404;
        return;
    case Fault::ServerError:
        response.status = 500;
        return;
    case Fault::FailTimes:
        if (attempt <= static_cast<int>(route.at)) {
            response.status = 500;
            return;
        }
        break;
    case Fault::Truncate:
        return PartialBody(response, route.body, route.at, false);
    case Fault::TruncateOnce:
    case Fault::TruncateOnceIgnoreRange:
        if (first)
            return PartialBody(response, route.body, route.at, false);
        // The library cuts the body to the request's ranges after the handler returns; with the
        // list emptied it sends the whole file.
        if (route.fault == Fault::TruncateOnceIgnoreRange)
            const_cast<httplib::Request&>(request).ranges.clear();
        break;
    case Fault::Stall:
        return PartialBody(response, route.body, route.at, true);
    case Fault::StallOnce:
        if (first)
            return PartialBody(response, route.body, route.at, true);
        break;
    case Fault::Drip:
        return DrippedBody(response, route.body, route.at);
    case Fault::DripOnce:
        if (first)
            return DrippedBody(response, route.body, route.at);
        break;
    case Fault::WrongBytes:
        route.body[route.body.size() / 2] ^= 0x5a;
        break;
    case Fault::Endless:
        response.set_chunked_content_provider(
            "application/octet-stream", [](std::size_t sent, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, 'x');
                // `sent` is the total so far. Past 256 MiB the provider returns false, which drops
                // the connection without a closing chunk.
                if (sent > (std::size_t{256} << 20) || !sink.write(chunk.data(), chunk.size()))
                    return false;
                return true;
            });
        return;
    case Fault::None:
        break;
    }
    response.set_content(route.body, "application/octet-stream");
}

void FaultServer::PartialBody(httplib::Response& response, const std::string& body, std::size_t at,
                              bool hang) {
    response.set_content_provider(
        body.size(), "application/octet-stream",
        [this, body, at, hang](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // For a body of 10 bytes with `at` 4, a request from 0 gets bytes 0 to 3 although 10
            // were announced; a range starting at 4 or later gets nothing. Returning false then
            // makes the library close the connection.
            std::size_t end = std::min(offset + length, at);
            if (offset < end)
                sink.write(body.data() + offset, end - offset);
            if (hang) {
                std::unique_lock lock(_mutex);
                ++_stalls;
                _changed.notify_all();
                _changed.wait(lock, [this] { return _stopping; });
            }
            return false;
        });
}

void FaultServer::DrippedBody(httplib::Response& response, const std::string& body, std::size_t at) {
    response.set_content_provider(
        body.size(), "application/octet-stream",
        [this, body, at](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (offset < at)
                return sink.write(body.data() + offset, std::min(length, at - offset));
            std::unique_lock lock(_mutex);
            if (_changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return _stopping; }))
                return false;
            // Unlocked before writing, so a slow client does not block the other handlers.
            lock.unlock();
            return sink.write(body.data() + offset, 1);
        });
}

} // namespace zorvik::download_testing
