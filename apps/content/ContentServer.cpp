#include "ContentServer.h"

#include "ContentLayout.h"
#include "runtime/base/LogText.h"

#include <cstdio>
#include <ctime>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <sys/socket.h>

namespace zorvik::content {

namespace fs = std::filesystem;

namespace {

// The types of docs/nginx/zorvik-content.conf.
std::string ContentType(const fs::path& path) {
    std::string extension = path.extension().string();
    if (extension == ".txt" || extension == ".version" || extension == ".sha256")
        return "text/plain";
    if (extension == ".json")
        return "application/json";
    return "application/octet-stream";
}

void LogAccess(const httplib::Request& request, const httplib::Response& response) {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The reentrant form fills a local struct; the shared one of gmtime could be overwritten by
    // another server thread.
    gmtime_r(&now, &utc);
    char time[32];
    std::strftime(time, sizeof time, "%d/%b/%Y:%H:%M:%S +0000", &utc);
    std::string length = response.get_header_value("Content-Length");
    std::string agent = request.get_header_value("User-Agent");
    // One write per line, so that lines from the server's threads never interleave.
    // What the client sent is escaped: a request must not drive the terminal that shows the log.
    std::string line = fmt::format(
        "{} - - [{}] \"{} {} {}\" {} {} \"{}\"\n", request.remote_addr, time,
        base::EscapeControlCharacters(request.method), base::EscapeControlCharacters(request.target),
        base::EscapeControlCharacters(request.version), response.status, length.empty() ? "-" : length,
        base::EscapeControlCharacters(agent.empty() ? "-" : agent));
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

ContentServer::ContentServer(const fs::path& root) : _root(fs::weakly_canonical(root)) {
    _server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    });
    _server.set_logger(&LogAccess);
    // SO_REUSEADDR lets a restarted server take its port back at once. httplib's default, SO_REUSEPORT, would
    // also let a second server share a port that is in use, splitting the requests between the two unseen.
    _server.set_socket_options([](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

int ContentServer::Bind(const std::string& address, int port) {
    if (port == 0)
        return _server.bind_to_any_port(address);
    return _server.bind_to_port(address, port) ? port : -1;
}

fs::path ContentServer::Resolve(const std::string& path) const {
    // The leading slash has to go: joining the root with an absolute path would discard the root.
    fs::path relative = fs::path(path).relative_path();
    for (const auto& part : relative)
        if (part == "..")
            return {};
    std::error_code error;
    fs::path file = fs::weakly_canonical(_root / relative, error);
    // A link may point out of the root: what it names must still be inside.
    auto [rootEnd, fileAt] = std::mismatch(_root.begin(), _root.end(), file.begin(), file.end());
    // The comparison goes by path parts, so /srv/out2 does not pass for a root of /srv/out, as it
    // would by text prefix.
    if (error || rootEnd != _root.end() || !fs::is_regular_file(file, error))
        return {};
    return file;
}

void ContentServer::Answer(const httplib::Request& request, httplib::Response& response) const {
    fs::path file = Resolve(request.path);
    if (file.empty()) {
        response.status = 404;
        return;
    }
    std::error_code error;
    std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        response.status = 404;
        return;
    }
    response.set_header("Cache-Control", std::string(CacheControl(file.filename().string())));
    response.set_header("Accept-Ranges", "bytes");
    // With a size of 100, bytes=99- passes and bytes=100- gets the 416; for an empty file even
    // bytes=0- does.
    for (const auto& [first, last] : request.ranges) {
        // A range that starts past the end (or a suffix of nothing) can be served by no part of the file.
        if ((first >= 0 && static_cast<std::uintmax_t>(first) >= size) || (first < 0 && last == 0)) {
            response.status = 416;
            response.set_header("Content-Range", fmt::format("bytes */{}", size));
            return;
        }
    }
    // Shared ownership keeps the stream open after Answer returns, as the library calls the
    // provider later to send the body.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    response.set_content_provider(
        static_cast<std::size_t>(size), ContentType(file),
        [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[65536];
            // Several ranges in one request mean several calls with different offsets, so each
            // call seeks first.
            in->seekg(static_cast<std::streamoff>(offset));
            while (length > 0) {
                in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
                std::streamsize got = in->gcount();
                // False ends the transfer: the client has gone, or the file is now shorter than
                // the size already announced.
                if (got <= 0 || !sink.write(buffer, static_cast<std::size_t>(got)))
                    return false;
                length -= static_cast<std::size_t>(got);
            }
            return true;
        });
}

} // namespace zorvik::content
