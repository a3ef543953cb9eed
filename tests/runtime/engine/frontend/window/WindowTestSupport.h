#pragma once

#include "runtime/engine/frontend/window/WindowFrontEnd.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zorvik::window_test {

// A hidden window on SDL's dummy driver with the software renderer, so that tests read back what it drew
// without a display: `size` pixels (the reference resolution by default), or the first size the window
// chooses for the dummy screen when `size` is null.
inline std::unique_ptr<engine::frontend::WindowFrontEnd> OpenOffscreen(
    std::optional<engine::frontend::WindowFrontEnd::Size> size = engine::frontend::WindowFrontEnd::Size{
        1280, 720}) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto opened = engine::frontend::WindowFrontEnd::Open(
        {"zorvik-launcher", 1280, 720, true, true, {0, 0, 0, 255}, size});
    EXPECT_TRUE(opened.Ok()) << opened.Error();
    return opened.Ok() ? std::move(opened.Value()) : nullptr;
}

// The pointer moved to (x, y) of the window.
inline void PushMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

// The left button pressed (or let go) at (x, y) of the window.
inline void PushButton(int x, int y, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

// A left click at (x, y) of the reference resolution, as the window system would deliver it.
inline void PushClick(int x, int y) {
    PushButton(x, y, true);
    PushButton(x, y, false);
}

inline void PushKey(SDL_Keycode key) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
}

} // namespace zorvik::window_test
