#include "runtime/engine/frontend/window/DisplayWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <atomic>

#ifdef ZORVIK_WINDOW_X11
#include <X11/Xlib.h>
#endif

namespace zorvik::engine::frontend {

namespace {

std::atomic<bool> lost{false};

#ifdef ZORVIK_WINDOW_X11
int (*previousHandler)(Display*) = nullptr;

int OnConnectionLost(Display*) {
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
#ifdef ZORVIK_WINDOW_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    previousHandler = XSetIOErrorHandler(OnConnectionLost);
    XSetIOErrorExitHandler(info.info.x11.display, ContinueAfterLoss, nullptr);
#else
    (void)window;
#endif
}

DisplayWatch::~DisplayWatch() {
#ifdef ZORVIK_WINDOW_X11
    if (previousHandler)
        XSetIOErrorHandler(previousHandler);
    previousHandler = nullptr;
#endif
}

bool DisplayWatch::Lost() {
    return lost;
}

} // namespace zorvik::engine::frontend
