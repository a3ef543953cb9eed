/*
 * Runs one SDL2 window for the engine, in two steps that repeat each frame. PollInput turns window
 * events into button clicks, key states and quit requests. Present takes a DrawList of the UI,
 * adjusts it for hover and fast-changing texts, compares it with the last one shown, repaints the
 * differing rectangle of a kept canvas texture and copies that canvas to the window. The pointer
 * and pressed button recorded by the first step decide the colours in the second. Open builds
 * everything in dependency order, and the destructor takes it down again, coping with an Open that
 * failed halfway.
 */
#include "runtime/engine/frontend/window/WindowFrontEnd.h"

#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/StopSignals.h"
#include "runtime/engine/frontend/UiSnapshot.h"
#include "runtime/engine/frontend/window/DisplayWatch.h"
#include "runtime/engine/frontend/window/TextPainter.h"
#include "runtime/engine/frontend/window/WindowIcon.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorvik::engine::frontend {

namespace {

// Process-wide: Open refuses a second window while this is set, and the destructor reads it to
// decide whether there is anything in SDL to undo.
bool open = false;

// The video drivers of the displays the environment names, X11 first.
std::string DisplayDrivers() {
    std::string drivers;
    // An empty variable counts as unset. With both set the result is "x11,wayland", a list SDL
    // tries in order.
    for (auto [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}})
        if (const char* value = std::getenv(variable); value && *value) {
            if (!drivers.empty())
                drivers += ',';
            drivers += driver;
        }
    return drivers;
}

// The display the environment names, for error texts.
std::string DisplayName() {
    std::string names;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name); value && *value)
            names += fmt::format("{}{}={}", names.empty() ? "" : ", ", name, value);
    return names;
}

// A quad of one colour, as an image without mesh effects is, fills its rectangle: far cheaper to draw than
// the same two triangles.
std::optional<SDL_FRect> SolidRect(const DrawList::Mesh& mesh) {
    // The vertices and indices must come in exactly this order. Another winding, a gradient or a
    // rotated quad gives nullopt, and DrawItem then draws the mesh as triangles.
    const auto& v = mesh.vertices;
    if (v.size() != 4 || mesh.indices != std::vector<int>{0, 1, 2, 2, 3, 0})
        return std::nullopt;
    for (const UIVertex& vertex : v)
        if (vertex.color != v[0].color)
            return std::nullopt;
    // Bottom-left, top-left, top-right, bottom-right, as a rebuilt image's quad has them.
    if (v[0].position.x != v[1].position.x || v[2].position.x != v[3].position.x ||
        v[1].position.y != v[2].position.y || v[0].position.y != v[3].position.y)
        return std::nullopt;
    // The second vertex is the top-left corner and y grows downwards, so the height is bottom
    // minus top.
    return SDL_FRect{v[1].position.x, v[1].position.y, v[2].position.x - v[1].position.x,
                     v[0].position.y - v[1].position.y};
}

// The letters y and n act as Enter and a cancel key. Codes without a case of their own share
// Key::Other, so the engine cannot tell them apart.
Key KeyOf(SDL_Keycode code) {
    switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_y:
        return Key::Confirm;
    case SDLK_ESCAPE:
        return Key::Escape;
    case SDLK_n:
        return Key::Cancel;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_SPACE:
        return Key::Space;
    default:
        return Key::Other;
    }
}

// A button under the pointer is lighter, and darker while it is held down.
constexpr float HoverLighten = 0.18f;
constexpr float PressedDarken = 0.75f;

// Moves each channel 18% of the way to white: 0 becomes 46, 100 becomes 128 and 255 stays. Alpha
// is kept, so a fading button goes on fading.
Color32 Lighter(Color32 color) {
    const auto lift = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::lround(float(c) + (255.0f - float(c)) * HoverLighten));
    };
    return {lift(color.r), lift(color.g), lift(color.b), color.a};
}

// Scales each channel to three quarters, so 200 becomes 150; alpha is kept here too.
Color32 Darker(Color32 color) {
    const auto lower = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::lround(float(c) * PressedDarken));
    };
    return {lower(color.r), lower(color.g), lower(color.b), color.a};
}

// Whether any of the mesh lies on the reference screen; one wholly beside it (a scrolling layer's band that
// has left the screen) is not drawn, not even squeezed against the window's edge.
bool OnScreen(const DrawList::Mesh& mesh, const Viewport& viewport) {
    if (mesh.vertices.empty())
        return false;
    float left = mesh.vertices[0].position.x;
    float right = left;
    float top = mesh.vertices[0].position.y;
    float bottom = top;
    for (const UIVertex& vertex : mesh.vertices) {
        left = std::min(left, vertex.position.x);
        right = std::max(right, vertex.position.x);
        top = std::min(top, vertex.position.y);
        bottom = std::max(bottom, vertex.position.y);
    }
    // The comparisons are strict and in reference units: a mesh that merely touches an edge from
    // outside, with its right side at exactly 0 say, counts as off the screen.
    return right > 0 && left < viewport.referenceWidth && bottom > 0 && top < viewport.referenceHeight;
}

SDL_Rect ToSdl(const PixelRect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

} // namespace

bool WindowFrontEnd::DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

WindowFrontEnd::WindowFrontEnd(Options options) : _options(std::move(options)) {}

// Failures that come from the machine (display, font, renderer) return as a Result; opening a
// second window is a caller's mistake and throws. The hints have to be set before the SDL calls
// that read them.
base::Result<std::unique_ptr<WindowFrontEnd>> WindowFrontEnd::Open(Options options) {
    using Opened = base::Result<std::unique_ptr<WindowFrontEnd>>;
    if (open)
        throw std::logic_error("only one window front end may be open at a time");
    // A driver chosen by hand (SDL_VIDEODRIVER=dummy, say) needs no display. Otherwise only the drivers of a
    // display will do: SDL would fall back to an offscreen window nobody sees.
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!DisplayNamed() && !driverChosen)
        return Opened::Fail(
            "the window cannot open: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    if (!driverChosen)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
    // Looked up before SDL starts, so a missing font leaves nothing to undo.
    auto font = LocateUiFont();
    if (!font)
        return Opened::Fail(font.Error());
    // The program decides what a signal does; SDL would turn it into a window-close event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Opened::Fail(
            fmt::format("the window cannot open on the display ({}): {}", DisplayName(), SDL_GetError()));
    std::unique_ptr<WindowFrontEnd> frontEnd(new WindowFrontEnd(std::move(options)));
    // Set as soon as SDL runs and the object exists. From here on a failing return destroys
    // frontEnd, and its destructor cleans up only while this flag is set.
    open = true;
    const Options& chosen = frontEnd->_options;
    if (TTF_Init() != 0)
        return Opened::Fail(fmt::format("the window cannot draw text: {}", TTF_GetError()));
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (chosen.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    const Size reference{chosen.referenceWidth, chosen.referenceHeight};
    // Filled in beforehand, so that if SDL cannot report the bounds, FirstSize sees just enough
    // room for the reference size at scale 1.
    SDL_Rect usable{0, 0, reference.width, reference.height + TitleBarAllowance};
    SDL_GetDisplayUsableBounds(0, &usable);
    const Size size = chosen.size ? *chosen.size : FirstSize(reference, {usable.w, usable.h});
    // Centred in the usable area, with the title bar's room above it.
    const int x = usable.x + std::max((usable.w - size.width) / 2, 0);
    // Window and title bar are centred as one block. For a usable height of 768 and a window 576
    // high, y is (768 - 576 + 40) / 2 = 116: the bar starts at 76, and 76 pixels stay free below
    // the window.
    const int y = usable.y + std::max((usable.h - size.height + TitleBarAllowance) / 2, 0);
    frontEnd->_window = SDL_CreateWindow(chosen.title.c_str(), x, y, size.width, size.height, flags);
    if (!frontEnd->_window)
        return Opened::Fail(fmt::format("the window cannot open: {}", SDL_GetError()));
    frontEnd->_displayWatch = std::make_unique<DisplayWatch>(frontEnd->_window);
    SDL_SetWindowMinimumSize(frontEnd->_window, MinimumWidth, MinimumHeight);
    if (SDL_Surface* icon = PaintWindowIcon()) {
        SDL_SetWindowIcon(frontEnd->_window, icon);
        SDL_FreeSurface(icon);
    }
    // Whatever is drawn scaled (a line narrowed to its area, the fading picture) is filtered, never sampled
    // at the nearest pixel.
    // The software renderer's picture goes to the display as it is (shared memory on X11), not through a
    // graphics driver emulated in software, which costs a copy of the whole window through it every frame.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // SDL reads this hint when a texture is created, so it must be set before the canvas and the
    // text textures exist.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // An accelerated renderer must support render targets, because the canvas and the fade picture
    // are textures that are drawn into. If none can be made, the software renderer takes its
    // place.
    if (!chosen.softwareRenderer)
        frontEnd->_renderer =
            SDL_CreateRenderer(frontEnd->_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!frontEnd->_renderer)
        frontEnd->_renderer = SDL_CreateRenderer(frontEnd->_window, -1, SDL_RENDERER_SOFTWARE);
    if (!frontEnd->_renderer)
        return Opened::Fail(fmt::format("the window cannot draw: {}", SDL_GetError()));
    frontEnd->_text = std::make_unique<TextPainter>(frontEnd->_renderer, font.Value());
    if (base::Status checked = frontEnd->_text->Check(); !checked)
        return Opened::Fail(checked.Error());
    frontEnd->_arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    frontEnd->_hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    // Built once nothing further can fail, and dropped first by the destructor.
    frontEnd->_stopSignals = std::make_unique<StopSignals>();
    return Opened(std::move(frontEnd));
}

// The tighter side sets one scale for both, capped at 1 so the window does not outgrow the
// reference. For 1280x720 on a usable 1024x768, width allows 0.8 and height 728 / 720, so the
// result is 1024x576. The minimum is applied to each side afterwards: it may change the shape or
// exceed a very small screen.
WindowFrontEnd::Size WindowFrontEnd::FirstSize(Size reference, Size usable) {
    const float room = std::min(float(usable.width) / float(reference.width),
                                float(usable.height - TitleBarAllowance) / float(reference.height));
    const float scale = std::clamp(room, 0.0f, 1.0f);
    return {std::max(int(std::floor(float(reference.width) * scale)), MinimumWidth),
            std::max(int(std::floor(float(reference.height) * scale)), MinimumHeight)};
}

// The order matters: the text painter and textures belong to the renderer, and the renderer to the
// window, so each goes before what it depends on. Pointers may still be null when Open gave up
// partway.
WindowFrontEnd::~WindowFrontEnd() {
    if (!open)
        return;
    _stopSignals.reset();
    // Asked while the watch still exists; the watch itself ends before the window it was built on.
    const bool lost = DisplayWatch::Lost();
    _displayWatch.reset();
    // A lost display takes everything on it along; nothing more is sent to it.
    if (lost) {
        open = false;
        return;
    }
    _text.reset();
    for (SDL_Texture* texture : {_canvas, _fadeFrom})
        if (texture)
            SDL_DestroyTexture(texture);
    for (SDL_Cursor* cursor : {_arrow, _hand})
        if (cursor)
            SDL_FreeCursor(cursor);
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_window)
        SDL_DestroyWindow(_window);
    if (TTF_WasInit())
        TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    open = false;
}

// A stop signal or a lost display ends the call before any event is read, so no click is handled
// in a frame that is already quitting.
void WindowFrontEnd::PollInput(Engine& engine) {
    if (StopSignals::Requested()) {
        engine.Quit(StopSignals::ExitCode());
        return;
    }
    if (DisplayWatch::Lost()) {
        base::Log::Error(fmt::format("The window lost its display ({}): {}; the program ends", DisplayName(),
                                     DisplayWatch::Reason()));
        engine.Quit(_options.displayLostStatus);
        return;
    }
    // Shared by the mouse and, through HandleKey, the keyboard: at most one button is clicked per
    // call, however many events are waiting.
    bool clicked = false;
    // Hit-tests a fresh DrawList instead of _shown, so the answer reflects the engine's UI at this
    // moment, including what an earlier event in the same loop changed.
    const auto buttonAt = [&](int x, int y) {
        TrackPointer(x, y);
        if (!_pointer)
            return static_cast<Button*>(nullptr);
        return DrawList::Take(engine, float(_options.referenceWidth), float(_options.referenceHeight))
            .ButtonAt(_pointer->first, _pointer->second);
    };
    for (SDL_Event event; SDL_PollEvent(&event);) {
        switch (event.type) {
        case SDL_QUIT:
            engine.Quit(0);
            break;
        case SDL_WINDOWEVENT:
            // Without this, the button last under the pointer would stay lighter after the pointer
            // has left the window.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE)
                _pointer.reset();
            // Makes the next Present copy the canvas to the window again even if the UI is
            // unchanged; the canvas itself is not repainted for this.
            _needsRedraw = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Repeats of a held key are dropped, so holding Enter does not click through one
            // dialog after another.
            if (!event.key.repeat)
                HandleKey(engine, event.key.keysym.sym, event.type == SDL_KEYDOWN, clicked);
            break;
        case SDL_MOUSEMOTION:
            TrackPointer(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A press beside all buttons stores null, which the release below cannot match.
            if (event.button.button == SDL_BUTTON_LEFT)
                _pressed = buttonAt(event.button.x, event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                Button* released = buttonAt(event.button.x, event.button.y);
                // One answer per frame: what the click changed is seen by the next one.
                if (released && released == _pressed.Get() && !clicked) {
                    released->Click();
                    clicked = true;
                }
                // Forgotten whether or not it clicked, so a later release cannot pair with this
                // press.
                _pressed = {};
            }
            break;
        default:
            break;
        }
    }
}

void WindowFrontEnd::TrackPointer(int x, int y) {
    // Events come in the window's points, which a high-density screen draws with more pixels.
    int points = 0;
    int pointsHigh = 0;
    // The width alone gives the density, which is used for both axes: 1280 points on an output
    // 2560 pixels wide gives 2, so point 100 is pixel 200 before it is converted to reference
    // units.
    SDL_GetWindowSize(_window, &points, &pointsHigh);
    const Viewport viewport = CurrentViewport();
    const float perPoint = points > 0 ? float(viewport.width) / float(points) : 1.0f;
    _pointer = std::pair{viewport.ReferenceX(float(x) * perPoint), viewport.ReferenceY(float(y) * perPoint)};
}

void WindowFrontEnd::HandleKey(Engine& engine, int code, bool down, bool& clicked) {
    const Key key = KeyOf(code);
    if (!down) {
        engine.Input().Release(key);
        return;
    }
    // Recorded before any dialog is looked at, so the engine's input sees the key even when no
    // button answers it or a click was already made.
    engine.Input().Press(key);
    const char* role = key == Key::Confirm                        ? "confirm"
                       : key == Key::Cancel || key == Key::Escape ? "cancel"
                                                                  : nullptr;
    if (!role || clicked)
        return;
    // Taken anew for each key, so the top dialog is the current one. The button must be clickable
    // in the snapshot and its owner still active.
    UiSnapshot ui = UiSnapshot::Take(engine);
    const UiDialogView* top = ui.Top();
    const UiButtonView* view = top ? top->ButtonWithRole(role) : nullptr;
    if (Button* button = view && view->clickable ? view->button.Get() : nullptr;
        button && button->Owner().ActiveInHierarchy()) {
        button->Click();
        clicked = true;
    }
}

Viewport WindowFrontEnd::CurrentViewport() const {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(_renderer, &width, &height);
    // At least one pixel each way, so a window reporting no size still gives a viewport with an
    // area.
    return Viewport::Fit(std::max(width, 1), std::max(height, 1), float(_options.referenceWidth),
                         float(_options.referenceHeight));
}

// Steps depend on their order: hover colours and held texts go into the list before it is
// compared, or their changes would go unseen, and a fade copies the canvas before the new scene is
// painted over it. When nothing changed, no event asked for a redraw and no fade runs, the call
// ends without touching the window.
void WindowFrontEnd::Present(Engine& engine) {
    if (DisplayWatch::Lost())
        return;
    const Viewport viewport = CurrentViewport();
    const double now = engine.Time().unscaledTime;
    DrawList list = DrawList::Take(engine, float(_options.referenceWidth), float(_options.referenceHeight));
    ShowButtonStates(list);
    HoldFastTexts(list, now);
    // The scene is compared by address. The first one has no predecessor and appears without a
    // fade.
    if (const Scene* scene = &engine.ActiveScene(); scene != _scene) {
        if (_scene && _canvas)
            StartFade(now);
        _scene = scene;
    }
    const bool resized = !_canvas || !(viewport == _viewport);
    const bool changed = resized || !list.SamePicture(_shown);
    if (!changed && !_needsRedraw && !_fadeFrom)
        return;
    // On failure _shown and _viewport keep their old values and the canvas stays null, so the next
    // Present counts as resized and tries again.
    if (resized && !MakeCanvas(viewport))
        return;
    // Must be set before Redraw, since Bounds and DrawItem convert positions with it.
    _viewport = viewport;
    // Cleared first, so a frame that merely copies the canvas, during a fade for instance, reports
    // an empty area.
    _lastRedrawn = {};
    if (changed)
        Redraw(list, resized ? viewport.Whole() : ChangedArea(_shown, list));
    Compose(now);
    _shown = std::move(list);
    _needsRedraw = false;
    ++_drawnFrames;
}

// Recolours this frame's copy of the meshes and leaves the engine's own colours alone; labels keep
// theirs. A held button that the pointer has left shows plain, and turns dark again if the pointer
// returns before the release.
void WindowFrontEnd::ShowButtonStates(DrawList& list) {
    const Button* hovered = _pointer ? list.ButtonAt(_pointer->first, _pointer->second) : nullptr;
    const bool pressed = hovered && hovered == _pressed.Get();
    if (hovered)
        for (DrawList::Item& item : list.items)
            if (item.kind == DrawList::Item::Kind::Mesh && item.button == hovered)
                for (UIVertex& vertex : item.mesh.vertices)
                    vertex.color = pressed ? Darker(vertex.color) : Lighter(vertex.color);
    // The cursor is switched only when the hover state flips, not on each frame.
    if (bool hand = hovered != nullptr; hand != _handShown && _arrow && _hand) {
        SDL_SetCursor(hand ? _hand : _arrow);
        _handShown = hand;
    }
}

void WindowFrontEnd::HoldFastTexts(DrawList& list, double now) {
    // Texts that change are let through together, at most every TextInterval: a byte count and a speed that
    // change at their own pace cost one redraw, not two.
    const bool due = now - _textsChangedAt >= TextInterval;
    bool changed = false;
    // Rebuilt on each call from the labels in the list, so entries for texts that are gone drop
    // out. A text seen for the first time is shown at once and does not restart the interval.
    std::map<const Text*, std::string> held;
    for (DrawList::Item& item : list.items) {
        if (item.kind != DrawList::Item::Kind::Label || !item.label.source)
            continue;
        auto found = _heldTexts.find(item.label.source);
        if (found != _heldTexts.end() && found->second != item.label.text) {
            if (due)
                changed = true;
            else
                item.label.text = found->second;
        }
        // Stores what will be shown, after any substitution, so a held change still differs next
        // frame and is let through once due.
        held.emplace(item.label.source, item.label.text);
    }
    if (changed)
        _textsChangedAt = now;
    _heldTexts = std::move(held);
}

// Copies the canvas, which still holds the old scene at the size in _viewport. If a fade is
// already running, its texture is reused and the fade starts over from the latest full picture.
// Without a texture the scenes simply switch.
void WindowFrontEnd::StartFade(double now) {
    if (!_fadeFrom) {
        _fadeFrom = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      _viewport.width, _viewport.height);
        if (!_fadeFrom)
            return;
        // The alpha that Compose sets on this texture takes effect through blending.
        SDL_SetTextureBlendMode(_fadeFrom, SDL_BLENDMODE_BLEND);
    }
    SDL_SetRenderTarget(_renderer, _fadeFrom);
    SDL_RenderCopy(_renderer, _canvas, nullptr, nullptr);
    SDL_SetRenderTarget(_renderer, nullptr);
    _fadeStart = now;
}

// The fade picture goes along with the canvas because it has the old size; a resize therefore ends
// a running fade.
bool WindowFrontEnd::MakeCanvas(const Viewport& viewport) {
    for (SDL_Texture** texture : {&_canvas, &_fadeFrom})
        if (*texture) {
            SDL_DestroyTexture(*texture);
            *texture = nullptr;
        }
    _canvas = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, viewport.width,
                                viewport.height);
    if (!_canvas) {
        base::Log::Warning(fmt::format("The window cannot draw at {}x{}: {}", viewport.width, viewport.height,
                                       SDL_GetError()));
        return false;
    }
    return true;
}

// The window pixels an item may touch. ChangedArea uses it to find what to repaint and Redraw to
// choose what to draw, so an estimate that is too small would leave stale pixels behind.
PixelRect WindowFrontEnd::Bounds(const DrawList::Item& item) const {
    if (item.kind == DrawList::Item::Kind::Label) {
        // Written with a negated "greater than", so a NaN size also ends up here and counts as the
        // whole picture.
        if (!(item.label.rect.width > 0 && item.label.rect.height > 0))
            return _viewport.Whole();
        const PixelRect rect = _viewport.Pixels(item.label.rect);
        return {rect.x - 1, rect.y - 1, rect.width + 2, rect.height + 2};
    }
    if (!OnScreen(item.mesh, _viewport))
        return {};
    float left = _viewport.MeshX(item.mesh.vertices[0].position.x);
    float right = left;
    float top = _viewport.MeshY(item.mesh.vertices[0].position.y);
    float bottom = top;
    for (const UIVertex& vertex : item.mesh.vertices) {
        left = std::min(left, _viewport.MeshX(vertex.position.x));
        right = std::max(right, _viewport.MeshX(vertex.position.x));
        top = std::min(top, _viewport.MeshY(vertex.position.y));
        bottom = std::max(bottom, _viewport.MeshY(vertex.position.y));
    }
    // A pixel around it: the edges of a shape spill into the pixels they cross.
    const int x = int(std::floor(left)) - 1;
    const int y = int(std::floor(top)) - 1;
    // Edges at 10.2 and 20.6 give x = 9 and a width of 21 + 1 - 9 = 13, so pixels 9 to 21 are
    // covered.
    return {x, y, int(std::ceil(right)) + 1 - x, int(std::ceil(bottom)) + 1 - y};
}

// Items are compared by position in the list, so a different count means the whole picture. For a
// changed item both its old and new bounds are joined: the old place has to be cleared, the new
// one painted. The result is one rectangle, which can span unchanged items between two distant
// changes.
PixelRect WindowFrontEnd::ChangedArea(const DrawList& before, const DrawList& after) const {
    if (before.items.size() != after.items.size())
        return _viewport.Whole();
    PixelRect changed;
    for (std::size_t i = 0; i < after.items.size(); ++i)
        if (!(before.items[i] == after.items[i]))
            changed = changed.United(Bounds(before.items[i])).United(Bounds(after.items[i]));
    return changed.Intersected(_viewport.Whole());
}

// Clears the area and draws again whatever overlaps it, in list order. Unchanged items are
// included, since they may lie above or below the changed one and were wiped with the background.
void WindowFrontEnd::Redraw(const DrawList& list, const PixelRect& area) {
    if (area.Empty())
        return;
    SDL_SetRenderTarget(_renderer, _canvas);
    const SDL_Rect clip = ToSdl(area);
    SDL_RenderSetClipRect(_renderer, &clip);
    const Color32 background = _options.background;
    // Blending is off for the background so that it replaces the old pixels, and its alpha is
    // forced to 255 to keep the canvas opaque.
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(_renderer, background.r, background.g, background.b, 255);
    SDL_RenderFillRect(_renderer, &clip);
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    for (const DrawList::Item& item : list.items)
        if (!Bounds(item).Intersected(area).Empty())
            DrawItem(item);
    _text->DropUnused();
    SDL_RenderSetClipRect(_renderer, nullptr);
    SDL_SetRenderTarget(_renderer, nullptr);
    // Set only when something was painted; an empty area returns above and leaves the cleared
    // value.
    _lastRedrawn = area;
}

void WindowFrontEnd::DrawItem(const DrawList::Item& item) {
    if (item.kind == DrawList::Item::Kind::Label) {
        _text->Draw(item.label, _viewport);
        return;
    }
    if (const auto rect = SolidRect(item.mesh)) {
        const Color32 color = item.mesh.vertices[0].color;
        // Both corners are converted and the size is their difference, so the rectangle follows
        // the same edge mapping as a mesh drawn with triangles.
        const float left = _viewport.MeshX(rect->x);
        const float top = _viewport.MeshY(rect->y);
        const SDL_FRect where{left, top, _viewport.MeshX(rect->x + rect->w) - left,
                              _viewport.MeshY(rect->y + rect->h) - top};
        SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
        SDL_RenderFillRectF(_renderer, &where);
        return;
    }
    // The remaining meshes go to SDL as triangles, which blends the vertex colours across each one
    // and so shows gradients. No texture is used, hence the zero texture coordinates.
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(item.mesh.vertices.size());
    for (const UIVertex& vertex : item.mesh.vertices)
        vertices.push_back({{_viewport.MeshX(vertex.position.x), _viewport.MeshY(vertex.position.y)},
                            {vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a},
                            {0, 0}});
    SDL_RenderGeometry(_renderer, nullptr, vertices.data(), int(vertices.size()), item.mesh.indices.data(),
                       int(item.mesh.indices.size()));
}

// Copies the whole canvas each time, because SDL does not promise that the window's buffer keeps
// its content after a present.
void WindowFrontEnd::Compose(double now) {
    SDL_SetRenderTarget(_renderer, nullptr);
    SDL_RenderCopy(_renderer, _canvas, nullptr, nullptr);
    if (_fadeFrom) {
        // The share of the fade still to go: 0.1 s into the 0.4 s it is 0.75, an alpha of 191 for
        // the old picture over the new.
        const double left = 1 - (now - _fadeStart) / FadeSeconds;
        if (left > 0) {
            SDL_SetTextureAlphaMod(_fadeFrom, static_cast<std::uint8_t>(std::lround(255 * left)));
            SDL_RenderCopy(_renderer, _fadeFrom, nullptr, nullptr);
        } else {
            // Dropping the texture is what ends the fade: Present sees the null pointer and stops
            // showing unchanged frames.
            SDL_DestroyTexture(_fadeFrom);
            _fadeFrom = nullptr;
        }
    }
    SDL_RenderPresent(_renderer);
}

// A null target reads the window itself. On a little-endian machine ABGR8888 puts red first in
// memory, which matches the order of the array. The target is reset before the result is checked,
// so a failed read does not leave drawing redirected.
Color32 WindowFrontEnd::ReadPixel(SDL_Texture* target, int x, int y) const {
    std::uint8_t rgba[4] = {};
    const SDL_Rect one{x, y, 1, 1};
    SDL_SetRenderTarget(_renderer, target);
    const int read = SDL_RenderReadPixels(_renderer, &one, SDL_PIXELFORMAT_ABGR8888, rgba, 4);
    SDL_SetRenderTarget(_renderer, nullptr);
    if (read != 0)
        throw std::runtime_error(fmt::format("the window's pixels cannot be read: {}", SDL_GetError()));
    return {rgba[0], rgba[1], rgba[2], 255};
}

Color32 WindowFrontEnd::PixelAt(int x, int y) const {
    // Half a unit is added to aim at the middle of the reference pixel rather than its corner,
    // where scaling could land on a neighbour.
    return ReadPixel(_canvas, int(std::floor(_viewport.X(float(x) + 0.5f))),
                     int(std::floor(_viewport.Y(float(y) + 0.5f))));
}

Color32 WindowFrontEnd::WindowPixelAt(int x, int y) const {
    return ReadPixel(nullptr, x, y);
}

WindowFrontEnd::Size WindowFrontEnd::PixelSize() const {
    // Asks the renderer now, so after a resize the answer may be ahead of the picture last drawn.
    const Viewport viewport = CurrentViewport();
    return {viewport.width, viewport.height};
}

} // namespace zorvik::engine::frontend
