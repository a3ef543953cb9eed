#pragma once

#include "runtime/tasks/Cancellation.h"
#include "runtime/tasks/Task.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::web {

namespace detail {
struct Transfer;
}

// How a request ended.
enum class WebResult {
    InProgress,
    Success,
    // No answer could be had: refused, reset, unresolvable, a failed TLS check, a broken transfer.
    ConnectionError,
    // The server answered with a status other than 200 (an error, a redirect not followed, a part or another
    // 2xx: a request without a range asks for the whole body).
    ProtocolError,
    // The body grew past the request's limit; the transfer was stopped there.
    BodyTooLarge,
    Aborted,
};

// The body limit of a small GET: a version text, a hash, a package version. Far above any of them, far below
// anything that could weigh on memory.
inline constexpr std::size_t SmallBodyLimit = 4 * 1024;

// What a request does with the response body.
enum class BodyMode { Memory, Discard };

// The error an awaited request ends with when it failed other than by cancellation.
class WebRequestError : public std::runtime_error {
public:
    WebRequestError(WebResult result, long responseCode, const std::string& error)
        : std::runtime_error(error), _result(result), _responseCode(responseCode) {}
    [[nodiscard]] WebResult Result() const { return _result; }
    [[nodiscard]] long ResponseCode() const { return _responseCode; }

private:
    WebResult _result;
    long _responseCode;
};

// One GET request. The transfer runs in the web system, pumped once per frame in the engine's update phase,
// so it never blocks a frame; everything here is main-thread only. An address without a scheme is an HTTP
// address; only HTTP and HTTPS are spoken, and HTTPS peers are verified.
class WebRequest {
public:
    // A body longer than `bodyLimit` bytes (counted also in discard mode) stops the transfer as soon as it is
    // seen, from the announced length or from what arrived, and ends the request with BodyTooLarge; nothing
    // past the limit is kept.
    [[nodiscard]] static WebRequest Get(std::string url, BodyMode body = BodyMode::Memory,
                                        std::size_t bodyLimit = SmallBodyLimit);

    WebRequest(WebRequest&&) noexcept = default;
    WebRequest& operator=(WebRequest&&) noexcept = default;
    // Aborts a transfer still in flight.
    ~WebRequest();

    // Starts the transfer; a request is sent once. Needs an engine to pump it.
    void SendWebRequest();
    // Starts the transfer unless started and resumes on the main thread once it has ended. A failure ends the
    // task with WebRequestError; a cancellation of `token` aborts the transfer and ends it with
    // tasks::CancelledError. The task holds the transfer, so it may outlive this object.
    [[nodiscard]] tasks::Task<> Send(tasks::CancellationToken token = {});
    // Ends a transfer in flight with WebResult::Aborted; nothing once it has ended.
    void Abort();

    [[nodiscard]] const std::string& Url() const;
    [[nodiscard]] bool IsDone() const;
    [[nodiscard]] WebResult Result() const;
    [[nodiscard]] std::size_t BodyLimit() const;
    // The HTTP status of the last answer, 0 while none came.
    [[nodiscard]] long ResponseCode() const;
    // Why the request failed; empty on success.
    [[nodiscard]] const std::string& Error() const;
    // The body received so far (in memory mode); after a failure or an abort, whatever had arrived.
    [[nodiscard]] std::string_view Text() const;
    [[nodiscard]] std::vector<std::uint8_t> Data() const;

private:
    explicit WebRequest(std::shared_ptr<detail::Transfer> transfer) : _transfer(std::move(transfer)) {}

    std::shared_ptr<detail::Transfer> _transfer;
};

// The address a request goes to: `url` itself when it has a scheme, else an HTTP address.
[[nodiscard]] std::string WithScheme(const std::string& url);

} // namespace zorvik::web
