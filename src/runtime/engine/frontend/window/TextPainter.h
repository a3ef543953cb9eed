#pragma once

#include "runtime/engine/frontend/window/DrawList.h"
#include "runtime/engine/frontend/window/FontLocator.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace zorvik::engine::frontend {

// Draws labels with one font face at the sizes they ask for. A line's glyphs are rendered once into a texture
// and kept while frames keep drawing it; colour and opacity are applied when the texture is drawn.
class TextPainter {
public:
    TextPainter(SDL_Renderer* renderer, FontFace face);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Opens the face at one size to prove it loads; the error names the file.
    [[nodiscard]] base::Status Check();

    void Draw(const DrawList::Label& label);
    // Frees the lines no label has drawn since the last call.
    void DropUnused();

    // The label's lines as they are drawn: its own line breaks, then breaks where a line would leave its
    // rectangle (at the last space that fits, else between two characters, as Chinese text breaks).
    [[nodiscard]] std::vector<std::string> Lines(const DrawList::Label& label);

private:
    struct Line {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        bool used = false;
    };

    TTF_Font* Font(int size);
    Line* Rendered(const std::string& text, int size);
    [[nodiscard]] int Width(TTF_Font* font, const std::string& text);

    SDL_Renderer* _renderer;
    FontFace _face;
    std::map<int, TTF_Font*> _fonts;
    std::map<std::pair<std::string, int>, Line> _lines;
};

} // namespace zorvik::engine::frontend
