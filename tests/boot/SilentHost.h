#pragma once

#include "patch/server/HttpHelper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvik::boot_testing {

// A content host on loopback that this test owns: it accepts connections into its backlog and never
// answers, so the network check started by the patch flow simply stays pending. Points HttpHelper at
// itself while it lives.
class SilentHost {
public:
    SilentHost() : _saved(HttpHelper::HttpHost), _socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(_socket, 8) != 0 ||
            ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot open a loopback socket");
        HttpHelper::HttpHost = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentHost() {
        HttpHelper::HttpHost = _saved;
        ::close(_socket);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

private:
    std::string _saved;
    int _socket;
};

} // namespace zorvik::boot_testing
