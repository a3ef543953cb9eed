#pragma once

#include "runtime/web/WebRequest.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace zorvik::assets {

// GET requests sent ahead of the step that needs them, by address, so that their round trip overlaps an
// earlier one (a package's keys statement goes out beside its package version query). The step that asks
// for that address takes the request in flight, or its answer, instead of sending its own. Main thread only.
class PrefetchedRequests {
public:
    // Sends a GET for `url`, replacing (aborting) one held for it.
    void Send(const std::string& url, std::size_t bodyLimit);
    // The request held for `url` with that body limit, taken out; nothing when none is.
    [[nodiscard]] std::optional<web::WebRequest> Take(const std::string& url, std::size_t bodyLimit);
    // Aborts and drops every held request.
    void Clear() { _requests.clear(); }

private:
    std::map<std::string, web::WebRequest> _requests;
};

} // namespace zorvik::assets
