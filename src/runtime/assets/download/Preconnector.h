#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::assets::download {

// Opens the connections a download will use while the player still decides whether to download: a HEAD
// request per connection, on a thread of its own, through a transfer set configured as the transfers' own,
// which keeps each connection once its request is answered. Given a URL per transfer, it opens one connection
// per transfer over HTTP/1.1 and one per `streamsPerConnection` transfers over HTTP/2, as the transfers
// would use them. Nothing is fetched into the cache and nothing is touched on disk. A request that fails, or
// a connection the server closes meanwhile, costs nothing but the attempt: the download then connects as it
// would have. Main thread only.
class Preconnector {
public:
    // For a download of up to `transfers` at once. Throws std::runtime_error when libcurl cannot give what
    // the requests need.
    Preconnector(const std::vector<std::string>& urls, int streamsPerConnection, int transfers);
    // Closes the connections, unless they were taken.
    ~Preconnector();
    Preconnector(const Preconnector&) = delete;
    Preconnector& operator=(const Preconnector&) = delete;

    // Hands over the transfer set with the connections it keeps; the caller owns it (curl_multi_cleanup).
    // Requests still under way stay in the set and finish there, so that their connections too serve the
    // transfers: a finished handle in the set that is none of the caller's is one of them, which only leaves
    // the set. They remain this object's, which therefore goes only after the set. Once.
    [[nodiscard]] void* TakeConnections();
    // How many requests have been answered so far: the connections ready for the transfers.
    [[nodiscard]] int Answered() const { return _answered.load(); }
    // The requests sent (or about to be).
    [[nodiscard]] int Requests() const { return static_cast<int>(_added.load()); }

private:
    void Run();
    void AddTheRestOverHttp1(void* first);
    [[nodiscard]] std::size_t ConnectionsOverHttp2() const;
    // Puts the requests up to `count` into the set.
    void Add(std::size_t count);
    void Stop();
    void EndRequests();

    void* _multi = nullptr;
    std::size_t _streams;
    std::vector<void*> _requests;
    // The requests in the set so far: the first ones of `_requests`.
    std::atomic<std::size_t> _added{0};
    std::atomic<int> _answered{0};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace zorvik::assets::download
