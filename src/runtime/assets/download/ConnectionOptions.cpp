#include "runtime/assets/download/ConnectionOptions.h"

#include "runtime/web/ExtraCaCertificates.h"
#include "runtime/web/UserAgent.h"

#include <stdexcept>

namespace zorvik::assets::download {

namespace {
// libcurl reads up to this much per call, so big files arrive in few callbacks.
constexpr long kReceiveBuffer = 256 * 1024;
} // namespace

void InitializeCurl() {
    static const bool initialized = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl cannot be initialized");
        return true;
    }();
    (void)initialized;
}

CURLM* NewTransferSet(int streamsPerConnection, int transfers) {
    CURLM* multi = curl_multi_init();
    if (!multi)
        throw std::runtime_error("libcurl cannot create a transfer set");
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(streamsPerConnection));
    // libcurl keeps four idle connections per transfer in the set; a transfer that has ended leaves it, so
    // with its own count the set would close the connections that the next transfers are to reuse.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 4L * transfers);
    return multi;
}

void ConfigureConnection(CURL* easy, const std::string& url) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // No Accept-Encoding: bundles are resumed by byte ranges of the file as stored, and hold compressed data.
    curl_easy_setopt(easy, CURLOPT_USERAGENT, web::UserAgent().c_str());
    web::ExtraCaCertificates::ApplyTo(easy);
    // No TCP Fast Open here, unlike the small GETs (runtime/web): the download's connections are opened while
    // the player decides, so it would save nothing, and on a lossy link with a long round trip a lost SYN
    // that carried data left one transfer of ten waiting many seconds behind the others.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Over TLS the server may offer HTTP/2: new transfers then wait to share its connection. Plain HTTP is
    // HTTP/1.1 here, where waiting would only queue the transfers behind one connection.
    if (url.starts_with("https://"))
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
}

} // namespace zorvik::assets::download
