#pragma once

#include "runtime/engine/frontend/window/WindowFrontEnd.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace zorvik::window_test {

// A hidden window on SDL's offscreen driver with the software renderer, so that tests read back what it drew
// without a display.
inline std::unique_ptr<engine::frontend::WindowFrontEnd> OpenOffscreen() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto opened =
        engine::frontend::WindowFrontEnd::Open({"zorvik-launcher", 1280, 720, true, true, {0, 0, 0, 255}});
    EXPECT_TRUE(opened.Ok()) << opened.Error();
    return opened.Ok() ? std::move(opened.Value()) : nullptr;
}

// A left click at (x, y) of the reference resolution, as the window system would deliver it.
inline void PushClick(int x, int y) {
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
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
