#include "runtime/engine/frontend/window/WindowFrontEnd.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/StopSignals.h"
#include "runtime/engine/frontend/UiSnapshot.h"
#include "runtime/engine/frontend/window/TextPainter.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <cstdlib>
#include <fmt/format.h>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorvik::engine::frontend {

namespace {

bool open = false;

// The video drivers of the displays the environment names, X11 first.
std::string DisplayDrivers() {
    std::string drivers;
    for (auto [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}})
        if (const char* value = std::getenv(variable); value && *value)
            drivers += (drivers.empty() ? "" : ",") + std::string(driver);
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
    return SDL_FRect{v[1].position.x, v[1].position.y, v[2].position.x - v[1].position.x,
                     v[0].position.y - v[1].position.y};
}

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

} // namespace

bool WindowFrontEnd::DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

WindowFrontEnd::WindowFrontEnd(Options options) : _options(std::move(options)) {}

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
    auto font = LocateUiFont();
    if (!font)
        return Opened::Fail(font.Error());
    // The program decides what a signal does; SDL would turn it into a window-close event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Opened::Fail(
            fmt::format("the window cannot open on the display ({}): {}", DisplayName(), SDL_GetError()));
    std::unique_ptr<WindowFrontEnd> frontEnd(new WindowFrontEnd(std::move(options)));
    open = true;
    const Options& chosen = frontEnd->_options;
    if (TTF_Init() != 0)
        return Opened::Fail(fmt::format("the window cannot draw text: {}", TTF_GetError()));
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (chosen.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    frontEnd->_window = SDL_CreateWindow(chosen.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         chosen.referenceWidth, chosen.referenceHeight, flags);
    if (!frontEnd->_window)
        return Opened::Fail(fmt::format("the window cannot open: {}", SDL_GetError()));
    if (!chosen.softwareRenderer)
        frontEnd->_renderer = SDL_CreateRenderer(frontEnd->_window, -1, SDL_RENDERER_ACCELERATED);
    if (!frontEnd->_renderer)
        frontEnd->_renderer = SDL_CreateRenderer(frontEnd->_window, -1, SDL_RENDERER_SOFTWARE);
    if (!frontEnd->_renderer)
        return Opened::Fail(fmt::format("the window cannot draw: {}", SDL_GetError()));
    SDL_RenderSetLogicalSize(frontEnd->_renderer, chosen.referenceWidth, chosen.referenceHeight);
    SDL_SetRenderDrawBlendMode(frontEnd->_renderer, SDL_BLENDMODE_BLEND);
    frontEnd->_text = std::make_unique<TextPainter>(frontEnd->_renderer, font.Value());
    if (base::Status checked = frontEnd->_text->Check(); !checked)
        return Opened::Fail(checked.Error());
    frontEnd->_stopSignals = std::make_unique<StopSignals>();
    return Opened(std::move(frontEnd));
}

WindowFrontEnd::~WindowFrontEnd() {
    if (!open)
        return;
    _stopSignals.reset();
    _text.reset();
    if (_renderer)
        SDL_DestroyRenderer(_renderer);
    if (_window)
        SDL_DestroyWindow(_window);
    if (TTF_WasInit())
        TTF_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    open = false;
}

void WindowFrontEnd::PollInput(Engine& engine) {
    if (StopSignals::Requested()) {
        engine.Quit(StopSignals::ExitCode());
        return;
    }
    bool clicked = false;
    const auto buttonAt = [&](int x, int y) {
        return DrawList::Take(engine, float(_options.referenceWidth), float(_options.referenceHeight))
            .ButtonAt(float(x), float(y));
    };
    for (SDL_Event event; SDL_PollEvent(&event);) {
        switch (event.type) {
        case SDL_QUIT:
            engine.Quit(0);
            break;
        case SDL_WINDOWEVENT:
            _needsRedraw = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (!event.key.repeat)
                HandleKey(engine, event.key.keysym.sym, event.type == SDL_KEYDOWN, clicked);
            break;
        case SDL_MOUSEBUTTONDOWN:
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
                _pressed = {};
            }
            break;
        default:
            break;
        }
    }
}

void WindowFrontEnd::HandleKey(Engine& engine, int code, bool down, bool& clicked) {
    const Key key = KeyOf(code);
    if (!down) {
        engine.Input().Release(key);
        return;
    }
    engine.Input().Press(key);
    const char* role = key == Key::Confirm                        ? "confirm"
                       : key == Key::Cancel || key == Key::Escape ? "cancel"
                                                                  : nullptr;
    if (!role || clicked)
        return;
    UiSnapshot ui = UiSnapshot::Take(engine);
    const UiDialogView* top = ui.Top();
    const UiButtonView* view = top ? top->ButtonWithRole(role) : nullptr;
    if (Button* button = view && view->clickable ? view->button.Get() : nullptr;
        button && button->Owner().ActiveInHierarchy()) {
        button->Click();
        clicked = true;
    }
}

void WindowFrontEnd::Present(Engine& engine) {
    DrawList list = DrawList::Take(engine, float(_options.referenceWidth), float(_options.referenceHeight));
    if (!_needsRedraw && list.SamePicture(_shown))
        return;
    Draw(list);
    _shown = std::move(list);
    _needsRedraw = false;
    ++_drawnFrames;
}

void WindowFrontEnd::Draw(const DrawList& list) {
    const Color32 background = _options.background;
    SDL_SetRenderDrawColor(_renderer, background.r, background.g, background.b, 255);
    SDL_RenderClear(_renderer);
    std::vector<SDL_Vertex> vertices;
    for (const DrawList::Item& item : list.items) {
        if (item.kind == DrawList::Item::Kind::Label) {
            _text->Draw(item.label);
            continue;
        }
        if (const auto rect = SolidRect(item.mesh)) {
            const Color32 color = item.mesh.vertices[0].color;
            SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
            SDL_RenderFillRectF(_renderer, &*rect);
            continue;
        }
        vertices.clear();
        for (const UIVertex& vertex : item.mesh.vertices)
            vertices.push_back({{vertex.position.x, vertex.position.y},
                                {vertex.color.r, vertex.color.g, vertex.color.b, vertex.color.a},
                                {0, 0}});
        SDL_RenderGeometry(_renderer, nullptr, vertices.data(), int(vertices.size()),
                           item.mesh.indices.data(), int(item.mesh.indices.size()));
    }
    _text->DropUnused();
    SDL_RenderPresent(_renderer);
}

Color32 WindowFrontEnd::PixelAt(int x, int y) const {
    std::uint8_t rgba[4] = {};
    const SDL_Rect one{x, y, 1, 1};
    if (SDL_RenderReadPixels(_renderer, &one, SDL_PIXELFORMAT_ABGR8888, rgba, 4) != 0)
        throw std::runtime_error(fmt::format("the window's pixels cannot be read: {}", SDL_GetError()));
    return {rgba[0], rgba[1], rgba[2], 255};
}

} // namespace zorvik::engine::frontend
