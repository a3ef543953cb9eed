#pragma once

#include <condition_variable>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::download_testing {

// What a route does wrong, on demand.
enum class Fault {
    None,
    NotFound,
    ServerError,
    // The first `times` requests answer 500, the later ones the file.
    FailTimes,
    // Announces the whole file, sends it up to byte `at`, and closes.
    Truncate,
    // Truncate on the first request only; later requests get the file (ranges honoured).
    TruncateOnce,
    // Like TruncateOnce, but the server ignores ranges.
    TruncateOnceIgnoreRange,
    // Sends up to byte `at`, then sends nothing more until the server is stopped.
    Stall,
    // Stall on the first request only; later requests get the file.
    StallOnce,
    // Sends up to byte `at` at once, then one byte every 10 ms (100 bytes a second): a server that drips.
    Drip,
    // Drip on the first request only; later requests get the file (ranges honoured).
    DripOnce,
    // The right length with one byte changed.
    WrongBytes,
    // A chunked body that never ends (bounded, so a broken client cannot keep the test busy forever).
    Endless,
};

// A static HTTP server on 127.0.0.1 with a free port, serving in-memory files with faults on demand, and
// recording what it was asked.
class FaultServer {
public:
    struct TlsIdentity {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };
    // A connection is closed after `requestsPerConnection` answers (the last one says so). With `tls`, the
    // server speaks HTTPS (HTTP/1.1 only) as that certificate's holder.
    explicit FaultServer(std::size_t requestsPerConnection = CPPHTTPLIB_KEEPALIVE_MAX_COUNT,
                         const std::optional<TlsIdentity>& tls = {});
    ~FaultServer();

    void Serve(const std::string& name, std::string body, Fault fault = Fault::None, std::size_t at = 0);
    [[nodiscard]] std::string Url(const std::string& name) const;

    [[nodiscard]] int Requests(const std::string& name);
    // Every request, in order: its method, the name asked for and the client's port, which tells the
    // connections apart.
    struct Visit {
        std::string method;
        std::string name;
        int clientPort = 0;
    };
    [[nodiscard]] std::vector<Visit> Visits();
    // The Range header of each request for `name` ("" when none), in order.
    [[nodiscard]] std::vector<std::string> Ranges(const std::string& name);
    // The value of header `header` in the latest request for `name` ("" when none).
    [[nodiscard]] std::string LastHeader(const std::string& name, const std::string& header);
    // The most requests that were inside a handler at once.
    [[nodiscard]] int MaxInFlight();
    // Handlers wait until `count` requests are in at once, or `seconds` pass, before answering: shows the
    // client's concurrency.
    void HoldUntilInFlight(int count, double seconds);
    // Waits until `count` stalled responses are hanging; false after 30 s.
    bool WaitForStalls(int count);

private:
    struct Route {
        std::string body;
        Fault fault = Fault::None;
        std::size_t at = 0;
        int requests = 0;
        std::vector<std::string> ranges;
        httplib::Headers lastHeaders;
    };
    void Handle(const httplib::Request& request, httplib::Response& response);
    void Gate();
    void PartialBody(httplib::Response& response, const std::string& body, std::size_t at, bool hang);
    void DrippedBody(httplib::Response& response, const std::string& body, std::size_t at);

    std::unique_ptr<httplib::Server> _server;
    std::string _scheme;
    int _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::map<std::string, Route> _routes;
    std::vector<Visit> _visits;
    int _inFlight = 0;
    int _maxInFlight = 0;
    int _gateCount = 0;
    double _gateSeconds = 0;
    int _stalls = 0;
    bool _stopping = false;
};

} // namespace zorvik::download_testing
