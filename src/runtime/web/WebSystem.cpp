#include "runtime/web/WebSystem.h"

#include "runtime/base/Log.h"
#include "runtime/base/LogText.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/FrameWake.h"
#include "runtime/web/ExtraCaCertificates.h"
#include "runtime/web/UserAgent.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <curl/curl.h>
#include <fmt/format.h>
#include <stdexcept>

namespace zorvik::web {

namespace detail {

namespace {

// Returning less than was given makes libcurl stop the transfer at once.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // A decoded (decompressed) piece can be far larger than what crossed the wire: what fits is kept, as it
    // would have been had the piece come in smaller ones.
    std::size_t taken = std::min(bytes, transfer->bodyLimit - transfer->received);
    transfer->received += taken;
    if (transfer->bodyMode == BodyMode::Memory)
        transfer->body.append(data, taken);
    if (taken < bytes) {
        transfer->overLimit = true;
        return 0;
    }
    return bytes;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // The reason phrase is the server's own text: only a prefix of it goes into error texts.
        transfer->statusLine = base::ShortPrefix(line);
    } else if (StartsWithNoCase(line, "content-length:")) {
        // An announced body past the limit is refused before a byte of it is read.
        std::string_view value = line.substr(15);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        unsigned long long length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (error == std::errc::result_out_of_range ||
            (error == std::errc{} && length > transfer->bodyLimit)) {
            transfer->overLimit = true;
            return 0;
        }
    }
    return size * count;
}

} // namespace

Transfer::Transfer(std::string address, BodyMode body, std::size_t limit)
    : url(std::move(address)), bodyMode(body), bodyLimit(limit) {
    easy = curl_easy_init();
    if (!easy)
        throw std::runtime_error("libcurl could not make a request handle");
    std::string target = WithScheme(url);
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent().c_str());
    // Every answer asked for here is text (version files, manifests, hashes), which compresses well; libcurl
    // offers the encodings it can decode and hands on the decoded body, so the body limit counts what is
    // decoded, not what crossed the wire.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Only the web's own protocols, also after a redirect: an address from outside must not reach files or
    // other services.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A new connection to a server that offers TCP Fast Open (and that this machine reached before) carries
    // the request, or the TLS hello, in its first packet: the start's first GET saves a round trip. Servers
    // without it, and paths that drop such packets, get an ordinary handshake.
    curl_easy_setopt(easy, CURLOPT_TCP_FASTOPEN, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    ExtraCaCertificates::ApplyTo(easy);
}

Transfer::~Transfer() {
    curl_easy_cleanup(easy);
}

} // namespace detail

WebSystem& WebSystem::Instance() {
    static WebSystem system;
    return system;
}

WebSystem::WebSystem() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("libcurl could not be initialised");
    _multi = curl_multi_init();
    if (!_multi)
        throw std::runtime_error("libcurl could not make a multi handle");
}

WebSystem::~WebSystem() {
    for (auto& [easy, transfer] : _active)
        curl_multi_remove_handle(_multi, easy);
    _active.clear();
    curl_multi_cleanup(_multi);
    curl_global_cleanup();
}

void WebSystem::AttachToEngine() {
    if (!_hook.expired())
        return;
    // The hook owns the token: when its engine goes away with its systems, the token goes with it and the
    // next transfer attaches to the engine of the day.
    auto token = std::make_shared<int>(0);
    _hook = token;
    engine::Engine& engine = engine::Engine::Get();
    // A transfer that ends in this pump may be polled by an operation that was already stepped in this
    // frame (the asset system's pump runs first): the next frame starts at once for it.
    engine.AddSystem(engine::Engine::Phase::Update, [token] {
        if (WebSystem::Instance().Pump())
            engine::FrameWake::Signal();
    });
    engine.SetIdleWait([](engine::Engine::Clock::time_point due, int wakeFd) {
        WebSystem::Instance().WaitIdle(due, wakeFd);
    });
}

void WebSystem::Start(const std::shared_ptr<detail::Transfer>& transfer) {
    if (transfer->started)
        throw std::logic_error(fmt::format("the request for {} was already sent", transfer->url));
    AttachToEngine();
    transfer->started = true;
    if (CURLMcode code = curl_multi_add_handle(_multi, transfer->easy); code != CURLM_OK) {
        transfer->result = WebResult::ConnectionError;
        transfer->error = curl_multi_strerror(code);
        return;
    }
    _active.emplace(transfer->easy, transfer);
}

void WebSystem::Abort(detail::Transfer& transfer) {
    auto it = _active.find(transfer.easy);
    if (it == _active.end())
        return;
    // Keeps the transfer alive until its outcome is written, whoever else lets go of it.
    std::shared_ptr<detail::Transfer> held = it->second;
    curl_multi_remove_handle(_multi, transfer.easy);
    _active.erase(it);
    transfer.result = WebResult::Aborted;
    transfer.error = "Request aborted";
}

bool WebSystem::Pump() {
    if (_active.empty())
        return false;
    bool ended = false;
    int running = 0;
    curl_multi_perform(_multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto it = _active.find(message->easy_handle);
        if (it == _active.end())
            continue;
        std::shared_ptr<detail::Transfer> transfer = it->second;
        curl_multi_remove_handle(_multi, message->easy_handle);
        _active.erase(it);
        Finish(*transfer, message->data.result);
        ended = true;
    }
    return ended;
}

void WebSystem::WaitIdle(std::chrono::steady_clock::time_point due, int wakeFd) {
    // A transfer added in this frame has its first move here (libcurl's time-out for it is 0, so the poll
    // returns at once and the pump connects or, on a kept connection, sends): it leaves in the frame in which
    // it was made, not in the next one's pump. Frames stepped by hand, without this wait, move it on in the
    // next frame's pump as before.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    curl_waitfd wake{wakeFd, CURL_WAIT_POLLIN, 0};
    curl_multi_poll(_multi, &wake, 1, static_cast<int>(std::max<long long>(left.count(), 0)), nullptr);
    if (Pump())
        engine::FrameWake::Signal();
}

void WebSystem::Poll(std::chrono::milliseconds limit) {
    if (_active.empty())
        return;
    curl_multi_poll(_multi, nullptr, 0, static_cast<int>(limit.count()), nullptr);
}

void WebSystem::Finish(detail::Transfer& transfer, int code) {
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.responseCode);
    if (transfer.overLimit) {
        transfer.result = WebResult::BodyTooLarge;
        transfer.error =
            fmt::format("The answer is larger than {} bytes; the transfer was stopped", transfer.bodyLimit);
    } else if (code != CURLE_OK) {
        transfer.result = WebResult::ConnectionError;
        transfer.error = transfer.curlError[0] != '\0' ? transfer.curlError
                                                       : curl_easy_strerror(static_cast<CURLcode>(code));
    } else if (transfer.responseCode != 200) {
        // A request without a range asks for the whole body: a part (206), an empty answer (204) or any other
        // status of the 2xx family is not it, and would pass a fragment off as the file.
        transfer.result = WebResult::ProtocolError;
        std::string status = transfer.statusLine.empty() ? fmt::format("HTTP error {}", transfer.responseCode)
                                                         : transfer.statusLine;
        transfer.error = transfer.responseCode >= 200 && transfer.responseCode < 300
                             ? fmt::format("{}: only 200 is a whole answer", status)
                             : status;
    } else {
        transfer.result = WebResult::Success;
    }
    if (base::Log::Enabled(base::Level::Debug))
        base::Log::Debug(fmt::format(
            "GET {}: {} ({} bytes)", transfer.url,
            transfer.result == WebResult::Success ? std::to_string(transfer.responseCode) : transfer.error,
            transfer.body.size()));
}

} // namespace zorvik::web
