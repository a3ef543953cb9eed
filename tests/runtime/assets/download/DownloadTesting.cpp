/*
 * Builds file contents and their expected hashes for downloader tests, drives a download to its
 * end, and reads back what landed on disk. Entry hashes a body with the same Sha256 class the
 * runtime provides, so its size and digest describe exactly the bytes given. ResetServer plays a
 * failing host on loopback, where a background thread answers connections one at a time and cuts
 * each one off with a reset.
 */
#include "DownloadTesting.h"

#include "runtime/assets/download/Sha256.h"

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvik::download_testing {

std::string Content(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The generator turns a seed of 0 into 1, so without the offset seeds 0 and 1 would give
    // identical bytes.
    std::minstd_rand random(seed + 1);
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string Sha256Hex(const std::string& bytes) {
    assets::download::Sha256 hash;
    hash.Update(std::as_bytes(std::span(bytes.data(), bytes.size())));
    return hash.FinishHex();
}

assets::download::DownloadFile Entry(const std::string& url, const std::string& name,
                                     const std::string& body) {
    return {url, name, static_cast<std::int64_t>(body.size()), Sha256Hex(body)};
}

std::map<std::string, std::string> FilesIn(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code error;
    // With the error code, a missing folder gives an empty map instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = bytes.str();
    }
    return files;
}

bool RunToEnd(testing_support::World& world, assets::download::Downloader& downloader) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!downloader.IsDone()) {
        // Real time bounds the loop, so a stuck download returns false after a minute instead of
        // hanging the test.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        world.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ResetServer::ResetServer(std::size_t size, std::size_t sendBytes) : _size(size), _sendBytes(sendBytes) {
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so the system picks a free one and getsockname reads it back for
    // Url.
    socklen_t length = sizeof(address);
    if (bind(_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(_listener, 16) != 0 ||
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the reset server cannot listen");
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { Serve(); });
}

ResetServer::~ResetServer() {
    // Shutting down the listener wakes the blocked accept with an error, which ends Serve. Closing
    // waits for the join so the thread never uses a closed descriptor.
    shutdown(_listener, SHUT_RDWR);
    _thread.join();
    close(_listener);
}

std::string ResetServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(_port) + "/reset";
}

void ResetServer::Serve() {
    for (;;) {
        int connection = accept(_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        ++_connections;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The header promises _size bytes but the body carries _sendBytes: with 1000 and 300, the
        // client still expects 700 when the reset comes.
        std::string response = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(_size) + "\r\n\r\n" +
                               std::string(_sendBytes, 'r');
        // MSG_NOSIGNAL keeps a client that has already hung up from killing the test process with
        // SIGPIPE.
        send(connection, response.data(), response.size(), MSG_NOSIGNAL);
        // A zero linger time makes close send a reset instead of an orderly end.
        linger hard{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        close(connection);
    }
}

} // namespace zorvik::download_testing
