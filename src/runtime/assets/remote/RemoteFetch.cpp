/*
 * Runs one GET at a time, first against the default root and then, after a failure, at most once
 * against the fallback. The constructor sends or takes over the first request; repeated Poll calls
 * notice its end, store the body or the error and switch roots. Both attempts share one deadline.
 */
#include "runtime/assets/remote/RemoteFetch.h"

#include "runtime/tasks/Scheduler.h"
#include "runtime/web/UrlEncoding.h"

#include <fmt/format.h>

namespace zorvik::assets {

namespace {

double Now() {
    return tasks::Scheduler::Main().Time(tasks::TimeKind::Unscaled);
}

} // namespace

// At time 100, Starting(60) gives {160, 60}: `at` is compared with the clock, `seconds` only words
// the timeout message.
RemoteFetch::Deadline RemoteFetch::Deadline::Starting(double seconds) {
    return {Now() + seconds, seconds};
}

RemoteFetch::RemoteFetch(const std::string& defaultRoot, std::string fallbackRoot, std::string fileName,
                         std::string query, Deadline deadline, std::size_t bodyLimit,
                         PrefetchedRequests* prefetched)
    : _fallbackRoot(std::move(fallbackRoot)), _fileName(std::move(fileName)), _query(std::move(query)),
      _deadline(deadline), _bodyLimit(bodyLimit) {
    Start(defaultRoot, prefetched);
    _onFallback = _fallbackRoot.empty() || _fallbackRoot == defaultRoot;
}

std::string RemoteFetch::Url(const std::string& root, const std::string& fileName, const std::string& query) {
    return root + "/" + web::EncodeUrlPath(fileName) + (query.empty() ? "" : "?" + query);
}

void RemoteFetch::Start(const std::string& root, PrefetchedRequests* prefetched) {
    std::string url = Url(root, _fileName, _query);
    if (auto held = prefetched ? prefetched->Take(url, _bodyLimit) : std::nullopt) {
        _request.emplace(std::move(*held));
    } else {
        _request.emplace(web::WebRequest::Get(std::move(url), web::BodyMode::Memory, _bodyLimit));
        _request->SendWebRequest();
    }
}

bool RemoteFetch::Poll() {
    if (!_request->IsDone()) {
        // Looked at only while the request is unfinished, so a completed response counts even past
        // the deadline.
        if (Now() < _deadline.at)
            return false;
        _request->Abort();
        // The fallback would have no time left either.
        _error = fmt::format("Request timed out after {} seconds : {}", _deadline.seconds, _request->Url());
        return true;
    }
    if (_request->Result() == web::WebResult::Success) {
        _ok = true;
        _body = std::string(_request->Text());
        return true;
    }
    _error = fmt::format("{} : {}", _request->Error(), _request->Url());
    _tooLarge = _request->Result() == web::WebResult::BodyTooLarge;
    if (_onFallback)
        return true;
    // Set before the retry, so a second failure ends the fetch. Start replaces the failed request,
    // whose error and address must therefore be read first.
    _onFallback = true;
    Start(_fallbackRoot);
    return false;
}

} // namespace zorvik::assets
