#pragma once

#include "runtime/assets/download/Downloader.h"
#include "support/TempFolder.h"
#include "support/World.h"

#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace zorvik::download_testing {

// Bytes that differ from file to file and from offset to offset.
std::string Content(std::size_t size, unsigned seed);
std::string Sha256Hex(const std::string& bytes);
assets::download::DownloadFile Entry(const std::string& url, const std::string& name,
                                     const std::string& body);

// Name and content of every regular file directly in `dir` (the incoming folder is not a file).
std::map<std::string, std::string> FilesIn(const std::filesystem::path& dir);

// Steps frames until the download is over. The transfers run on real sockets, so each frame also gives them
// a millisecond of wall time, as a paced frame would; gives up after a minute.
bool RunToEnd(testing_support::World& world, assets::download::Downloader& downloader);

// A raw TCP server that answers each request with the head of a `size`-byte file and then resets the
// connection.
class ResetServer {
public:
    ResetServer(std::size_t size, std::size_t sendBytes);
    ~ResetServer();
    [[nodiscard]] std::string Url() const;
    [[nodiscard]] int Connections() const { return _connections; }

private:
    void Serve();
    int _listener = -1;
    int _port = 0;
    std::size_t _size;
    std::size_t _sendBytes;
    std::atomic<int> _connections{0};
    std::thread _thread;
};

} // namespace zorvik::download_testing
