#pragma once

#include <string>

struct SDL_Window;

namespace zorvik::engine::frontend {

// Notices that the window's display went away (the X server ended, its connection broke, or it failed the
// requests under way as it went), which would
// otherwise end the whole process at once from inside the display library, without a word and with a status
// nobody documents. Once lost, nothing more is sent to the display.
class DisplayWatch {
public:
    // Watches the display of `window` when it has one of a kind that can be lost this way (X11).
    explicit DisplayWatch(SDL_Window* window);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    [[nodiscard]] static bool Lost();
    // How it was lost, for the log.
    [[nodiscard]] static std::string Reason();
};

} // namespace zorvik::engine::frontend
