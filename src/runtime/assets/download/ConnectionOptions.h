#pragma once

#include <curl/curl.h>
#include <string>

namespace zorvik::assets::download {

// libcurl reuses a kept connection only for a request configured alike (protocol version, TLS trust, the
// handshake's options): whatever opens connections for the transfers configures them here.

// The transfer set behind a handle that headers without libcurl's keep as a void*.
[[nodiscard]] inline CURLM* Multi(void* handle) {
    return static_cast<CURLM*>(handle);
}
// Once per process; throws std::runtime_error when libcurl cannot start.
void InitializeCurl();
// A transfer set for up to `transfers` at once that multiplexes over HTTP/2 with at most
// `streamsPerConnection` streams a connection; throws std::runtime_error when libcurl cannot make one.
[[nodiscard]] CURLM* NewTransferSet(int streamsPerConnection, int transfers);
// What decides which connection a request to `url` opens or reuses.
void ConfigureConnection(CURL* easy, const std::string& url);

} // namespace zorvik::assets::download
