#pragma once

#include "runtime/engine/frontend/window/DrawList.h"
#include "runtime/engine/frontend/window/FontLocator.h"
#include "runtime/engine/frontend/window/Viewport.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace zorvik::engine::frontend {

// Draws labels with one font face, rasterised at the window's own pixel size (never an image of the text
// scaled afterwards, which drops the thin strokes of Chinese characters). A label's text is laid out inside
// its rectangle, less a margin: wrapped evenly, then made smaller down to MinimumShrink of its size, then
// shortened in its middle; it is never drawn outside its rectangle. A line's glyphs are rendered once into a
// texture and kept while frames keep drawing it; colour and opacity are applied when the texture is drawn.
class TextPainter {
public:
    // How small a text may be made to fit, as a share of its size.
    static constexpr float MinimumShrink = 0.65f;
    // The smallest pixel size a text is made smaller to.
    static constexpr int MinimumPixelSize = 9;
    // The margin inside a label's rectangle, in pixels of the reference resolution.
    static constexpr float Margin = 4;

    TextPainter(SDL_Renderer* renderer, FontFace face);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Opens the face at one size to prove it loads; the error names the file.
    [[nodiscard]] base::Status Check();

    // Draws the label into the renderer's target, where `viewport` puts the reference resolution.
    void Draw(const DrawList::Label& label, const Viewport& viewport);
    // Frees the lines and layouts no label has drawn since the last call.
    void DropUnused();

    // The label's lines as they are drawn in `viewport`, the pixel size they are drawn at and the pixels
    // from one line to the next.
    struct Layout {
        std::vector<std::string> lines;
        int pixelSize = 0;
        int lineSkip = 0;
        bool elided = false;
        bool used = false;
    };
    [[nodiscard]] const Layout& LayOut(const DrawList::Label& label, const Viewport& viewport);

private:
    struct Line {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        bool used = false;
    };

    TTF_Font* Font(int pixelSize);
    Line* Rendered(const std::string& text, int pixelSize);
    [[nodiscard]] Layout Fit(const DrawList::Label& label, const PixelRect& area, int pixelSize);

    SDL_Renderer* _renderer;
    FontFace _face;
    std::map<int, TTF_Font*> _fonts;
    std::map<std::pair<std::string, int>, Line> _lines;
    // By text, font size, rectangle's size in pixels and pixel size of the font.
    std::map<std::tuple<std::string, int, int, int, int>, Layout> _layouts;
};

} // namespace zorvik::engine::frontend
