#pragma once

#include "runtime/web/WebRequest.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace zorvik {

using CURL = void;
using CURLM = void;

} // namespace zorvik

namespace zorvik::web {

namespace detail {

// The state of one request, shared by its handle, the coroutine awaiting it and the web system.
struct Transfer {
    Transfer(std::string url, BodyMode body, std::size_t bodyLimit);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    std::string url;
    BodyMode bodyMode;
    std::size_t bodyLimit;
    // Bytes of the body seen, also when discarded.
    std::size_t received = 0;
    bool overLimit = false;
    CURL* easy = nullptr;
    bool started = false;
    WebResult result = WebResult::InProgress;
    long responseCode = 0;
    std::string error;
    std::string body;
    // The status line of the latest answer, for the error text of an HTTP error status.
    std::string statusLine;
    char curlError[256] = {};
};

} // namespace detail

// Runs every transfer over one libcurl multi handle, pumped by a hook in the update phase of the current
// engine and moved on between frames by the engine's idle wait (both set when a transfer starts, again for
// each new engine). A paced frame sends a request in the frame it is made; a transfer that ends between
// frames wakes the frame loop, so its continuation resumes in the next frame, started at once. Process-wide,
// main thread only.
class WebSystem {
public:
    static WebSystem& Instance();

    void Start(const std::shared_ptr<detail::Transfer>& transfer);
    void Abort(detail::Transfer& transfer);
    // Moves every transfer on as far as it can without waiting and finishes those that ended; true when any
    // did.
    bool Pump();
    // The engine's wait between frames: waits on the transfers' sockets and on `wakeFd` until `due`, then
    // moves the transfers on, and signals FrameWake when one of them ended.
    void WaitIdle(std::chrono::steady_clock::time_point due, int wakeFd);
    // Waits until a transfer has something to do, `limit` at most. For drivers that step frames by hand and
    // would otherwise spin (tests, tools); the frame loop never calls it.
    void Poll(std::chrono::milliseconds limit);
    [[nodiscard]] std::size_t ActiveCount() const { return _active.size(); }

private:
    WebSystem();
    ~WebSystem();
    void AttachToEngine();
    void Finish(detail::Transfer& transfer, int code);

    CURLM* _multi;
    std::map<CURL*, std::shared_ptr<detail::Transfer>> _active;
    std::weak_ptr<void> _hook;
};

} // namespace zorvik::web
