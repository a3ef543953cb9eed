#include "runtime/engine/frontend/window/TextPainter.h"

#include "runtime/base/Log.h"
#include "runtime/engine/frontend/DisplayWidth.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <cmath>
#include <fmt/format.h>

namespace zorvik::engine::frontend {

namespace {

// Lines of `text` cut where they would be wider than `width` pixels (0: no limit).
template <typename Measure>
std::vector<std::string> Wrap(std::string_view text, float width, Measure measure) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // Glyphs() turns control characters and malformed bytes into U+FFFD, as the terminal shows them.
        const std::vector<Glyph> glyphs = Glyphs(text.substr(start, end - start));
        std::string line;
        std::size_t lastSpace = std::string::npos;
        for (const Glyph& glyph : glyphs) {
            std::string candidate = line + glyph.bytes;
            if (width > 0 && !line.empty() && measure(candidate) > width) {
                if (glyph.bytes == " ") {
                    lines.push_back(line);
                    line.clear();
                    lastSpace = std::string::npos;
                    continue;
                }
                if (lastSpace != std::string::npos) {
                    lines.push_back(line.substr(0, lastSpace));
                    line = line.substr(lastSpace + 1) + glyph.bytes;
                } else {
                    lines.push_back(line);
                    line = glyph.bytes;
                }
                lastSpace = std::string::npos;
                continue;
            }
            if (glyph.bytes == " ")
                lastSpace = line.size();
            line = std::move(candidate);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, FontFace face)
    : _renderer(renderer), _face(std::move(face)) {}

TextPainter::~TextPainter() {
    for (auto& [key, line] : _lines)
        SDL_DestroyTexture(line.texture);
    for (auto& [size, font] : _fonts)
        TTF_CloseFont(font);
}

base::Status TextPainter::Check() {
    if (!Font(24))
        return base::Status::Fail(fmt::format("the font {} (face {}) cannot be opened: {}", _face.path,
                                              _face.index, TTF_GetError()));
    return {};
}

TTF_Font* TextPainter::Font(int size) {
    auto found = _fonts.find(size);
    if (found != _fonts.end())
        return found->second;
    TTF_Font* font = TTF_OpenFontIndex(_face.path.c_str(), size, _face.index);
    if (font)
        _fonts.emplace(size, font);
    return font;
}

int TextPainter::Width(TTF_Font* font, const std::string& text) {
    int width = 0;
    int height = 0;
    TTF_SizeUTF8(font, text.c_str(), &width, &height);
    return width;
}

TextPainter::Line* TextPainter::Rendered(const std::string& text, int size) {
    auto key = std::make_pair(text, size);
    auto found = _lines.find(key);
    if (found != _lines.end()) {
        found->second.used = true;
        return &found->second;
    }
    TTF_Font* font = Font(size);
    if (!font)
        return nullptr;
    // White glyphs; each draw tints them with the label's colour.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) {
        base::Log::Warning(fmt::format("The window cannot draw the text \"{}\": {}", text, TTF_GetError()));
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(_renderer, surface);
    Line line{texture, surface->w, surface->h, true};
    SDL_FreeSurface(surface);
    if (!texture)
        return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return &_lines.emplace(std::move(key), line).first->second;
}

std::vector<std::string> TextPainter::Lines(const DrawList::Label& label) {
    TTF_Font* font = Font(label.fontSize);
    if (!font)
        return {};
    return Wrap(label.text, label.rect.width,
                [&](const std::string& text) { return float(Width(font, text)); });
}

void TextPainter::Draw(const DrawList::Label& label) {
    TTF_Font* font = Font(label.fontSize);
    if (!font || label.color.a == 0)
        return;
    const std::vector<std::string> lines = Lines(label);
    const int skip = TTF_FontLineSkip(font);
    const float centreX = label.rect.x + label.rect.width / 2;
    float y = label.rect.y + label.rect.height / 2 - float(skip) * float(lines.size()) / 2;
    for (const std::string& text : lines) {
        if (Line* line = text.empty() ? nullptr : Rendered(text, label.fontSize)) {
            float x = centreX - float(line->width) / 2;
            if (label.alignment == Text::Alignment::Left)
                x = label.rect.width > 0 ? label.rect.x : centreX;
            else if (label.alignment == Text::Alignment::Right)
                x = (label.rect.width > 0 ? label.rect.x + label.rect.width : centreX) - float(line->width);
            SDL_SetTextureColorMod(line->texture, label.color.r, label.color.g, label.color.b);
            SDL_SetTextureAlphaMod(line->texture, label.color.a);
            // On whole pixels: a texture drawn between pixels loses parts of its thin strokes.
            const SDL_FRect where{std::round(x), std::round(y), float(line->width), float(line->height)};
            SDL_RenderCopyF(_renderer, line->texture, nullptr, &where);
        }
        y += float(skip);
    }
}

void TextPainter::DropUnused() {
    for (auto it = _lines.begin(); it != _lines.end();) {
        if (!it->second.used) {
            SDL_DestroyTexture(it->second.texture);
            it = _lines.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

} // namespace zorvik::engine::frontend
