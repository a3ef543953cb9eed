#include "runtime/assets/download/Preconnector.h"

#include "runtime/assets/download/ConnectionOptions.h"

#include <curl/curl.h>
#include <stdexcept>
#include <utility>

namespace zorvik::assets::download {

namespace {

// A server may answer a HEAD with a body all the same; it goes nowhere.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

} // namespace

Preconnector::Preconnector(const std::vector<std::string>& urls, int streamsPerConnection, int transfers)
    : _streams(static_cast<std::size_t>(streamsPerConnection)) {
    InitializeCurl();
    _multi = NewTransferSet(streamsPerConnection, transfers);
    try {
        for (const std::string& url : urls) {
            CURL* easy = curl_easy_init();
            if (!easy)
                throw std::runtime_error("libcurl cannot create a transfer");
            _requests.push_back(easy);
            ConfigureConnection(easy, url);
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
            // Each request after the first stands for a connection of its own.
            if (_requests.size() > 1)
                curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        }
        // Plain HTTP is HTTP/1.1 here: one connection per transfer. Over TLS the server may multiplex: a
        // connection per `streams` transfers first, the others once the first answer shows it does not.
        Add(urls.front().starts_with("https://") ? ConnectionsOverHttp2() : _requests.size());
        _thread = std::thread([this] { Run(); });
    } catch (...) {
        EndRequests();
        curl_multi_cleanup(Multi(_multi));
        throw;
    }
}

Preconnector::~Preconnector() {
    Stop();
    EndRequests();
    if (_multi)
        curl_multi_cleanup(Multi(_multi));
}

void* Preconnector::TakeConnections() {
    Stop();
    return std::exchange(_multi, nullptr);
}

void Preconnector::Run() {
    while (!_stop.load()) {
        int running = 0;
        curl_multi_perform(Multi(_multi), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(Multi(_multi), &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            if (message->data.result == CURLE_OK)
                ++_answered;
            if (message->data.result == CURLE_OK && message->easy_handle == _requests.front())
                AddTheRestOverHttp1(message->easy_handle);
            curl_multi_remove_handle(Multi(_multi), message->easy_handle);
        }
        // With every request answered this only waits for the stop.
        if (!_stop.load())
            curl_multi_poll(Multi(_multi), nullptr, 0, 1000, nullptr);
    }
}

void Preconnector::AddTheRestOverHttp1(void* first) {
    // A request that failed leaves the rest to the download, which would fail the same way.
    long version = 0;
    curl_easy_getinfo(first, CURLINFO_HTTP_VERSION, &version);
    if (version != CURL_HTTP_VERSION_2_0)
        Add(_requests.size());
}

std::size_t Preconnector::ConnectionsOverHttp2() const {
    return (_requests.size() + _streams - 1) / _streams;
}

void Preconnector::Add(std::size_t count) {
    for (; _added < count; ++_added)
        curl_multi_add_handle(Multi(_multi), _requests[_added]);
}

void Preconnector::Stop() {
    if (!_thread.joinable())
        return;
    _stop.store(true);
    curl_multi_wakeup(Multi(_multi));
    _thread.join();
}

void Preconnector::EndRequests() {
    // The connections belong to the set, not to the requests that opened them. Once the set is taken, its
    // owner has removed the requests, or cleaned the set up, which lets them go.
    for (void* easy : _requests) {
        if (_multi)
            curl_multi_remove_handle(Multi(_multi), easy);
        curl_easy_cleanup(easy);
    }
    _requests.clear();
}

} // namespace zorvik::assets::download
