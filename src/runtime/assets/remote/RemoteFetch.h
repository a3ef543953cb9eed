#pragma once

#include "runtime/assets/PrefetchedRequests.h"
#include "runtime/web/WebRequest.h"

#include <optional>
#include <string>

namespace zorvik::assets {

// Fetches one file of a package's remote root into memory, from the default host server and, when that
// fails and it differs, from the fallback, both before one deadline in unscaled frame time. Polled from an
// operation's Work; main thread only.
class RemoteFetch {
public:
    // When a step of one or more fetches gives up: `seconds` of unscaled frame time after `Starting`.
    struct Deadline {
        double at = 0;
        double seconds = 0;
        [[nodiscard]] static Deadline Starting(double seconds);
    };

    // A body past `bodyLimit` bytes fails the fetch (see web::WebRequest::Get). A request for the same
    // address and limit held in `prefetched` is taken over instead of sending another.
    RemoteFetch(const std::string& defaultRoot, std::string fallbackRoot, std::string fileName,
                std::string query, Deadline deadline, std::size_t bodyLimit = web::SmallBodyLimit,
                PrefetchedRequests* prefetched = nullptr);

    // The address of `fileName` below `root`.
    [[nodiscard]] static std::string Url(const std::string& root, const std::string& fileName,
                                         const std::string& query = "");

    // Moves the fetch on; true once it has ended (then Ok() or Error() says how).
    bool Poll();
    [[nodiscard]] bool Ok() const { return _ok; }
    [[nodiscard]] const std::string& Error() const { return _error; }
    // The fetch failed because the body went past its limit.
    [[nodiscard]] bool TooLarge() const { return _tooLarge; }
    [[nodiscard]] const std::string& Body() const { return _body; }
    [[nodiscard]] const std::string& FileName() const { return _fileName; }

private:
    void Start(const std::string& root, PrefetchedRequests* prefetched = nullptr);

    std::string _fallbackRoot;
    std::string _fileName;
    std::string _query;
    Deadline _deadline;
    std::size_t _bodyLimit;
    std::optional<web::WebRequest> _request;
    bool _onFallback = false;
    bool _ok = false;
    bool _tooLarge = false;
    std::string _error;
    std::string _body;
};

} // namespace zorvik::assets
