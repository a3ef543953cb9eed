#include "runtime/assets/PrefetchedRequests.h"

namespace zorvik::assets {

void PrefetchedRequests::Send(const std::string& url, std::size_t bodyLimit) {
    _requests.erase(url);
    auto [held, _] = _requests.emplace(url, web::WebRequest::Get(url, web::BodyMode::Memory, bodyLimit));
    held->second.SendWebRequest();
}

std::optional<web::WebRequest> PrefetchedRequests::Take(const std::string& url, std::size_t bodyLimit) {
    auto held = _requests.find(url);
    if (held == _requests.end())
        return std::nullopt;
    std::optional<web::WebRequest> request;
    // Another limit would judge the same answer differently: that step sends its own.
    if (held->second.BodyLimit() == bodyLimit)
        request.emplace(std::move(held->second));
    _requests.erase(held);
    return request;
}

} // namespace zorvik::assets
