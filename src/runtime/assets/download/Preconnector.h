#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zorvik::assets::download {

// Opens the connections a download will use while the player still decides whether to download: a HEAD
// request for each URL given, all at once, on a thread of its own, through a transfer set configured as the
// transfers' own, which keeps each connection once its request is answered. Nothing is fetched into the cache
// and nothing is touched on disk. A request that fails, or a connection the server closes meanwhile, costs
// nothing but the attempt: the download then connects as it would have. Main thread only.
class Preconnector {
public:
    // For a download of up to `transfers` at once. Throws std::runtime_error when libcurl cannot give what
    // the requests need.
    Preconnector(const std::vector<std::string>& urls, int streamsPerConnection, int transfers);
    // Closes the connections, unless they were taken.
    ~Preconnector();
    Preconnector(const Preconnector&) = delete;
    Preconnector& operator=(const Preconnector&) = delete;

    // Ends the requests still under way (a connection not yet answered closes) and hands over the transfer
    // set with the connections it keeps; the caller owns it (curl_multi_cleanup). Once.
    [[nodiscard]] void* TakeConnections();
    // How many requests have been answered so far: the connections ready for the transfers.
    [[nodiscard]] int Answered() const { return _answered.load(); }
    [[nodiscard]] int Requests() const { return static_cast<int>(_requests.size()); }

private:
    void Run();
    void Stop();
    void EndRequests();

    void* _multi = nullptr;
    std::vector<void*> _requests;
    std::atomic<int> _answered{0};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace zorvik::assets::download
