#include "runtime/engine/frontend/window/DisplayWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <atomic>
#include <string>

#ifdef ZORVIK_WINDOW_X11
#include <X11/Xlib.h>
#endif

namespace zorvik::engine::frontend {

namespace {

std::atomic<bool> lost{false};
std::string reason;

#ifdef ZORVIK_WINDOW_X11
int (*previousHandler)(Display*) = nullptr;
int (*previousErrorHandler)(Display*, XErrorEvent*) = nullptr;

int OnConnectionLost(Display*) {
    if (!lost)
        reason = "the connection to it broke";
    lost = true;
    return 0;
}

// A display that goes away answers the requests still under way with errors first (a drawable it has
// already destroyed), which the display library would end the process for.
int OnRequestFailed(Display* display, XErrorEvent* error) {
    if (!lost) {
        char text[256] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        reason = std::string("it failed a request: ") + text;
    }
    lost = true;
    return 0;
}

// Returning instead of ending the process leaves the connection marked broken: every later call on it
// returns at once, and the program ends through its own quit path.
void ContinueAfterLoss(Display*, void*) {}
#endif

} // namespace

DisplayWatch::DisplayWatch(SDL_Window* window) {
    lost = false;
    reason.clear();
#ifdef ZORVIK_WINDOW_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    previousHandler = XSetIOErrorHandler(OnConnectionLost);
    previousErrorHandler = XSetErrorHandler(OnRequestFailed);
    XSetIOErrorExitHandler(info.info.x11.display, ContinueAfterLoss, nullptr);
#else
    (void)window;
#endif
}

DisplayWatch::~DisplayWatch() {
#ifdef ZORVIK_WINDOW_X11
    if (previousHandler)
        XSetIOErrorHandler(previousHandler);
    if (previousErrorHandler)
        XSetErrorHandler(previousErrorHandler);
    previousHandler = nullptr;
    previousErrorHandler = nullptr;
#endif
}

bool DisplayWatch::Lost() {
    return lost;
}

std::string DisplayWatch::Reason() {
    return lost ? reason : std::string();
}

} // namespace zorvik::engine::frontend
