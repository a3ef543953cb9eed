#pragma once

#include <filesystem>
#include <httplib.h>
#include <string>

namespace zorvik::content {

// A development server for a build's server folder that answers as a content server set up by
// docs/publishing.md does: Cache-Control by file kind, byte ranges (a range past the end is a 416 with
// "Content-Range: bytes */SIZE"), files streamed from disk, nothing outside the folder, and an access log
// line per request on stderr.
class ContentServer {
public:
    explicit ContentServer(const std::filesystem::path& root);

    // Binds to `address` and `port` (0: a free one); returns the port, or -1 when it cannot listen.
    [[nodiscard]] int Bind(const std::string& address, int port);
    // Serves until stopped; false when the server failed.
    bool Listen() { return _server.listen_after_bind(); }

private:
    void Answer(const httplib::Request& request, httplib::Response& response) const;
    // The file below the root that `path` names, or empty when there is none (or it would leave the root).
    [[nodiscard]] std::filesystem::path Resolve(const std::string& path) const;

    std::filesystem::path _root;
    httplib::Server _server;
};

} // namespace zorvik::content
