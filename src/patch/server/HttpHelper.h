#pragma once

#include "runtime/tasks/Task.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvik {

// Addresses on the content server, and a one-shot fetch with a fixed time-out.
class HttpHelper {
public:
    // The content server's host, joined unchanged in front of every address. The build's setting by default;
    // the launcher's --host replaces it at start.
    static std::string HttpHost;

    // HttpHost + platform folder + PackageName/Channel/ + content, for the app's run-time platform. The three
    // texts are percent-encoded as URL paths ("/" kept), so the address names exactly these texts; HttpHost
    // is joined unchanged.
    [[nodiscard]] static std::string GetHostServerVersionPath(const std::string& content);

    // GETs `path`: the body bytes, or none when no answer came within 3 seconds of frame time. A failed
    // transfer (no connection, an HTTP error status) ends the task with web::WebRequestError.
    // A body past RequestLimit bytes is stopped there and fails the request like an HTTP error.
    [[nodiscard]] static tasks::Task<std::optional<std::vector<std::uint8_t>>> Request(std::string path);
    static constexpr std::size_t RequestLimit = 1024 * 1024;
};

} // namespace zorvik
