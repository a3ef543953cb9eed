#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/frontend/window/DrawList.h"
#include "runtime/engine/graphics/Color32.h"

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace zorvik::engine::frontend {

class StopSignals;
class TextPainter;

// A window that draws the engine's UI as a game does, on SDL2: images and meshes with their per-vertex
// colours times the canvas-group alphas above them (so a UIGradient shows as a gradient and a box fades),
// texts in a font with Chinese characters, filled images to their fill amount, later siblings on top. The
// picture is laid out at a reference resolution and scaled to the window, which can be resized (the picture
// keeps its shape, with bars at the sides).
//
// It redraws only when the picture changed or the window needs it (shown again, resized): an unchanged frame
// costs a walk of the UI tree and a look at the window's events.
//
// Input: a left click on a button (pressed and let go on it) clicks it; Enter (or y) clicks the top dialog's
// confirm button and Esc (or n) its cancel button, and the keys also reach the engine's input. A button takes
// clicks and keys only while every canvas group above it is interactable and blocks raycasts; a group that
// does not block raycasts lets a pointer through to what lies below. Closing the window quits with status 0;
// SIGINT, SIGTERM, SIGHUP and SIGQUIT quit with 128 + the signal. One window front end at a time.
class WindowFrontEnd : public FrontEnd {
public:
    struct Options {
        std::string title;
        int referenceWidth = 1280;
        int referenceHeight = 720;
        // Not shown on the screen (tests); with SDL's offscreen driver nothing is anyway.
        bool hidden = false;
        // The renderer without a graphics card, whose pixels tests read back.
        bool softwareRenderer = false;
        Color32 background{0, 0, 0, 255};
    };

    // Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY); whether one can be opened is only
    // known by opening it.
    [[nodiscard]] static bool DisplayNamed();

    // Opens the window, or says why it cannot (no display named and no SDL_VIDEODRIVER chosen, no video
    // driver, no font with Chinese characters).
    [[nodiscard]] static base::Result<std::unique_ptr<WindowFrontEnd>> Open(Options options);

    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    void PollInput(Engine& engine) override;
    void Present(Engine& engine) override;

    // The pixel at (x, y) of the reference resolution as last drawn, opaque.
    [[nodiscard]] Color32 PixelAt(int x, int y) const;
    // Frames drawn since the window opened; frames that changed nothing are not drawn.
    [[nodiscard]] int DrawnFrames() const { return _drawnFrames; }
    // What the last drawn frame showed.
    [[nodiscard]] const DrawList& Shown() const { return _shown; }

private:
    explicit WindowFrontEnd(Options options);
    void Draw(const DrawList& list);
    void HandleKey(Engine& engine, int key, bool down, bool& clicked);

    Options _options;
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<TextPainter> _text;
    std::unique_ptr<StopSignals> _stopSignals;
    DrawList _shown;
    bool _needsRedraw = true;
    int _drawnFrames = 0;
    // The button a left press landed on; its release on the same button clicks it.
    ObjectRef<Button> _pressed;
};

} // namespace zorvik::engine::frontend
