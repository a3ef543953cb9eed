#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/frontend/window/DrawList.h"
#include "runtime/engine/frontend/window/Viewport.h"
#include "runtime/engine/graphics/Color32.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace zorvik::engine {
class Scene;
}

namespace zorvik::engine::frontend {

class DisplayWatch;
class StopSignals;
class TextPainter;

// A window that draws the engine's UI as a game does, on SDL2: images and meshes with their per-vertex
// colours times the canvas-group alphas above them (so a UIGradient shows as a gradient and a box fades),
// texts in a font with Chinese characters, filled images to their fill amount, later siblings on top. The
// picture is laid out at a reference resolution and drawn at the window's own pixel size, keeping its shape;
// what reaches the reference screen's edge (the background) is carried on into the bars beside it. The first
// size fits the screen's usable area; the window can be resized down to MinimumWidth x MinimumHeight.
//
// It redraws only the part of the picture that changed, and only when something did or the window needs it
// (shown again, resized): an unchanged frame costs a walk of the UI tree and a look at the window's events. A
// text that changes every frame (a byte count) is redrawn at most every TextInterval seconds of the engine's
// unscaled time (all such texts together). A change of the active scene fades from the old picture to the new
// over FadeSeconds.
//
// Input: a left click on a button (pressed and let go on it) clicks it; a button under the pointer shows
// lighter, and darker while pressed. Enter (or y) clicks the top dialog's confirm button and Esc (or n) its
// cancel button, and the keys also reach the engine's input. A button takes clicks and keys only while every
// canvas group above it is interactable and blocks raycasts; a group that does not block raycasts lets a
// pointer through to what lies below. Closing the window quits with status 0; SIGINT, SIGTERM, SIGHUP and
// SIGQUIT quit with 128 + the signal; losing the display quits with Options::displayLostStatus. One window
// front end at a time.
class WindowFrontEnd : public FrontEnd {
public:
    struct Size {
        int width = 0;
        int height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    struct Options {
        std::string title;
        int referenceWidth = 1280;
        int referenceHeight = 720;
        // Not shown on the screen (tests); with SDL's offscreen driver nothing is anyway.
        bool hidden = false;
        // The renderer without a graphics card, whose pixels tests read back.
        bool softwareRenderer = false;
        Color32 background{0, 0, 0, 255};
        // The first size; without one, the reference resolution made smaller to fit the usable screen.
        std::optional<Size> size;
        // The exit status when the display is lost.
        int displayLostStatus = 1;
    };

    static constexpr int MinimumWidth = 640;
    static constexpr int MinimumHeight = 360;
    static constexpr double TextInterval = 0.25;
    static constexpr double FadeSeconds = 0.4;
    // Room left above the window for its title bar, which the usable area does not count.
    static constexpr int TitleBarAllowance = 40;

    // Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY); whether one can be opened is only
    // known by opening it.
    [[nodiscard]] static bool DisplayNamed();

    // Opens the window, or says why it cannot (no display named and no SDL_VIDEODRIVER chosen, no video
    // driver, no font with Chinese characters).
    [[nodiscard]] static base::Result<std::unique_ptr<WindowFrontEnd>> Open(Options options);

    // The first size of a window for `reference` on a screen whose usable area is `usable`: the reference
    // size, or the largest size of its shape that fits with room for a title bar, but no smaller than the
    // minimum.
    [[nodiscard]] static Size FirstSize(Size reference, Size usable);

    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    void PollInput(Engine& engine) override;
    void Present(Engine& engine) override;

    // The pixel at (x, y) of the reference resolution as last drawn (below a fade), opaque.
    [[nodiscard]] Color32 PixelAt(int x, int y) const;
    // The pixel at (x, y) of the window as last shown, fade included.
    [[nodiscard]] Color32 WindowPixelAt(int x, int y) const;
    // The window's size in pixels.
    [[nodiscard]] Size PixelSize() const;
    // Frames shown since the window opened; frames that changed nothing are not shown.
    [[nodiscard]] int DrawnFrames() const { return _drawnFrames; }
    // The window's pixels that the last shown frame drew anew.
    [[nodiscard]] PixelRect LastRedrawn() const { return _lastRedrawn; }
    // What the last drawn frame showed.
    [[nodiscard]] const DrawList& Shown() const { return _shown; }

private:
    explicit WindowFrontEnd(Options options);
    [[nodiscard]] Viewport CurrentViewport() const;
    void HandleKey(Engine& engine, int key, bool down, bool& clicked);
    void TrackPointer(int x, int y);
    void ShowButtonStates(DrawList& list);
    void HoldFastTexts(DrawList& list, double now);
    void StartFade(double now);
    bool MakeCanvas(const Viewport& viewport);
    void Redraw(const DrawList& list, const PixelRect& area);
    void DrawItem(const DrawList::Item& item);
    void Compose(double now);
    [[nodiscard]] PixelRect Bounds(const DrawList::Item& item) const;
    [[nodiscard]] PixelRect ChangedArea(const DrawList& before, const DrawList& after) const;
    [[nodiscard]] Color32 ReadPixel(SDL_Texture* target, int x, int y) const;

    Options _options;
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    std::unique_ptr<TextPainter> _text;
    std::unique_ptr<StopSignals> _stopSignals;
    std::unique_ptr<DisplayWatch> _displayWatch;
    // The picture as last drawn, kept between frames so that a change redraws only its part.
    SDL_Texture* _canvas = nullptr;
    // The old scene's last picture while it fades out.
    SDL_Texture* _fadeFrom = nullptr;
    double _fadeStart = 0;
    const Scene* _scene = nullptr;
    SDL_Cursor* _arrow = nullptr;
    SDL_Cursor* _hand = nullptr;
    bool _handShown = false;
    Viewport _viewport;
    DrawList _shown;
    // Each text as last drawn, and when a text last changed on the screen (unscaled time).
    std::map<const Text*, std::string> _heldTexts;
    double _textsChangedAt = -TextInterval;
    PixelRect _lastRedrawn;
    bool _needsRedraw = true;
    int _drawnFrames = 0;
    // The pointer in the reference resolution, while it is over the window.
    std::optional<std::pair<float, float>> _pointer;
    // The button a left press landed on; its release on the same button clicks it.
    ObjectRef<Button> _pressed;
};

} // namespace zorvik::engine::frontend
