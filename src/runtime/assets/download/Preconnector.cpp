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

Preconnector::Preconnector(const std::vector<std::string>& urls, int streamsPerConnection, int transfers) {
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
            curl_multi_add_handle(Multi(_multi), easy);
        }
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
    EndRequests();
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
            curl_multi_remove_handle(Multi(_multi), message->easy_handle);
        }
        // With every request answered this only waits for the stop.
        if (!_stop.load())
            curl_multi_poll(Multi(_multi), nullptr, 0, 1000, nullptr);
    }
}

void Preconnector::Stop() {
    if (!_thread.joinable())
        return;
    _stop.store(true);
    curl_multi_wakeup(Multi(_multi));
    _thread.join();
}

void Preconnector::EndRequests() {
    // The connections belong to the set, not to the requests that opened them.
    for (void* easy : _requests) {
        curl_multi_remove_handle(Multi(_multi), easy);
        curl_easy_cleanup(easy);
    }
    _requests.clear();
}

} // namespace zorvik::assets::download
