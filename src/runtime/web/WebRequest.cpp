#include "runtime/web/WebRequest.h"

#include "runtime/tasks/Scheduler.h"
#include "runtime/web/WebSystem.h"

#include <cctype>

namespace zorvik::web {

namespace {

bool HasScheme(const std::string& url) {
    std::size_t end = url.find("://");
    if (end == std::string::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t i = 1; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Holds the transfer by value, not the request, so that dropping the request cannot pull the state from
// under a suspended await.
tasks::Task<> Await(std::shared_ptr<detail::Transfer> transfer, tasks::CancellationToken token) {
    if (!transfer->started)
        WebSystem::Instance().Start(transfer);
    // The frame keeps the transfer alive for the wait; the condition holds no share of it, and the awaiter is
    // a named local rather than a temporary of the await expression.
    detail::Transfer* state = transfer.get();
    auto ended = tasks::WaitUntil([state] { return state->result != WebResult::InProgress; }, token);
    try {
        co_await ended;
    } catch (const tasks::CancelledError& cancelled) {
        // An answer pumped in the very frame in which the caller's time-out ran out came first: it counts.
        bool answered = cancelled.Token() == token && transfer->result != WebResult::InProgress;
        if (!answered) {
            WebSystem::Instance().Abort(*transfer);
            throw;
        }
    }
    if (transfer->result != WebResult::Success)
        throw WebRequestError(transfer->result, transfer->responseCode, transfer->error);
}

} // namespace

std::string WithScheme(const std::string& url) {
    return HasScheme(url) ? url : "http://" + url;
}

WebRequest WebRequest::Get(std::string url, BodyMode body, std::size_t bodyLimit) {
    return WebRequest(std::make_shared<detail::Transfer>(std::move(url), body, bodyLimit));
}

WebRequest::~WebRequest() {
    if (_transfer)
        Abort();
}

void WebRequest::SendWebRequest() {
    WebSystem::Instance().Start(_transfer);
}

tasks::Task<> WebRequest::Send(tasks::CancellationToken token) {
    return Await(_transfer, std::move(token));
}

void WebRequest::Abort() {
    WebSystem::Instance().Abort(*_transfer);
}

const std::string& WebRequest::Url() const {
    return _transfer->url;
}
bool WebRequest::IsDone() const {
    return _transfer->result != WebResult::InProgress;
}
WebResult WebRequest::Result() const {
    return _transfer->result;
}
std::size_t WebRequest::BodyLimit() const {
    return _transfer->bodyLimit;
}
long WebRequest::ResponseCode() const {
    return _transfer->responseCode;
}
const std::string& WebRequest::Error() const {
    return _transfer->error;
}
std::string_view WebRequest::Text() const {
    return _transfer->body;
}

std::vector<std::uint8_t> WebRequest::Data() const {
    return {_transfer->body.begin(), _transfer->body.end()};
}

} // namespace zorvik::web
