/*
 * Lays labels out as lines that fit their rectangles and draws each line from a cached texture.
 * Draw gets the lines from LayOut, which calls Fit for a label it has not seen, and then fetches
 * each line's texture through Rendered. Layouts and textures are marked when used, and DropUnused
 * frees the unmarked ones and clears the marks, so it belongs after a frame's draws, not between
 * them. Fonts stay open until the painter is destroyed. The renderer and SDL_ttf have to outlive
 * the painter, whose destructor still frees textures and fonts.
 */
#include "runtime/engine/frontend/window/TextPainter.h"

#include "runtime/base/Log.h"
#include "runtime/engine/frontend/TextFit.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <cmath>
#include <fmt/format.h>

namespace zorvik::engine::frontend {

namespace {

// A label without width becomes a point at its rectangle's left edge and middle height; Fit and
// Draw take a width of 0 as that case.
PixelRect TextArea(const DrawList::Label& label, const Viewport& viewport) {
    if (!(label.rect.width > 0))
        return {int(std::lround(viewport.X(label.rect.x))),
                int(std::lround(viewport.Y(label.rect.y + label.rect.height / 2))), 0, 0};
    // The minimum of 1 keeps a narrow label from passing for a point: a width of 6 less two
    // margins of 4 would be -2.
    const float margin = TextPainter::Margin;
    return viewport.Pixels({label.rect.x + margin, label.rect.y + margin,
                            std::max(label.rect.width - 2 * margin, 1.0f),
                            std::max(label.rect.height - 2 * margin, 1.0f)});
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
    TTF_Font* font = Font(24);
    if (!font)
        return base::Status::Fail(fmt::format("the font {} (face {}) cannot be opened: {}", _face.path,
                                              _face.index, TTF_GetError()));
    // A font without Chinese would draw every text of the patch window as boxes.
    if (!TTF_GlyphIsProvided32(font, ChineseProbe))
        return base::Status::Fail(fmt::format("the font {} (face {}) has no Chinese characters; {}",
                                              _face.path, _face.index, NoChineseFontMessage));
    return {};
}

TTF_Font* TextPainter::Font(int size) {
    auto found = _fonts.find(size);
    if (found != _fonts.end())
        return found->second;
    // A failed open is not stored, so the next call tries again.
    TTF_Font* font = TTF_OpenFontIndex(_face.path.c_str(), size, _face.index);
    if (font)
        _fonts.emplace(size, font);
    return font;
}

// The key leaves out the colour, so labels of different colours share a texture. The pointer leads
// into the map and holds until DropUnused erases the line.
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
    // The size is taken before the surface is freed, as Draw needs it later.
    Line line{texture, surface->w, surface->h, true};
    SDL_FreeSurface(surface);
    if (!texture)
        return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return &_lines.emplace(std::move(key), line).first->second;
}

TextPainter::Layout TextPainter::Fit(const DrawList::Label& label, const PixelRect& area, int pixelSize) {
    // A size of 24 may shrink to 16 (15.6 rounded), one of 12 only to 9, and one of 7 stays at 7.
    const int smallest =
        std::min(pixelSize, std::max(int(std::lround(float(pixelSize) * MinimumShrink)), MinimumPixelSize));
    // Each step takes off about 8 percent but at least one pixel, and is clamped to `smallest` so
    // that the loop meets it exactly and ends: 24, 22, 20, 18, 17, 16.
    for (int size = pixelSize;;
         size = std::max(smallest, size - std::max(1, int(std::lround(float(size) * 0.08f))))) {
        TTF_Font* font = Font(size);
        if (!font)
            return {};
        // The view is copied into a string because SDL_ttf needs a terminated one.
        const MeasureText measure = [font](std::string_view line) {
            int width = 0;
            int height = 0;
            TTF_SizeUTF8(font, std::string(line).c_str(), &width, &height);
            return float(width);
        };
        // At least 1, as the area's height is divided by it below.
        const int skip = std::max(TTF_FontLineSkip(font), 1);
        Layout layout{{}, size, skip, false, true};
        if (area.width <= 0) {
            layout.lines = WrapLines(label.text, 0, measure);
            return layout;
        }
        // One line is allowed even in an area lower than a line; a height of 50 with a skip of 24
        // holds two.
        const int maxLines = std::max(area.height / skip, 1);
        layout.lines = WrapEvenly(label.text, float(area.width), measure);
        if (int(layout.lines.size()) <= maxLines)
            return layout;
        if (size == smallest) {
            FittedLines fitted = FitLines(label.text, float(area.width), maxLines, measure);
            layout.lines = std::move(fitted.lines);
            layout.elided = fitted.elided;
            return layout;
        }
    }
}

const TextPainter::Layout& TextPainter::LayOut(const DrawList::Label& label, const Viewport& viewport) {
    const PixelRect area = TextArea(label, viewport);
    const int pixelSize = std::max(int(std::lround(float(label.fontSize) * viewport.scale)), 1);
    // Only the area's size is in the key, not its position, so a label that moves keeps its layout
    // as long as its pixel size stays the same.
    auto key = std::make_tuple(label.text, label.fontSize, area.width, area.height, pixelSize);
    auto found = _layouts.find(key);
    if (found == _layouts.end())
        found = _layouts.emplace(std::move(key), Fit(label, area, pixelSize)).first;
    found->second.used = true;
    return found->second;
}

void TextPainter::Draw(const DrawList::Label& label, const Viewport& viewport) {
    // An invisible label returns before it marks anything, so it does not keep its layout or
    // textures cached.
    if (label.color.a == 0)
        return;
    const Layout& layout = LayOut(label, viewport);
    if (layout.lines.empty())
        return;
    const PixelRect area = TextArea(label, viewport);
    // Centres the block of lines: two lines of skip 24 in an area at y 100 and 100 high start at
    // 126.
    int y = area.y + (area.height - layout.lineSkip * int(layout.lines.size())) / 2;
    for (const std::string& text : layout.lines) {
        if (Line* line = text.empty() ? nullptr : Rendered(text, layout.pixelSize)) {
            // A line a little wider than its area (one character wider than the area, say) is narrowed to it.
            const int width = area.width > 0 ? std::min(line->width, area.width) : line->width;
            // For a point the area's width is 0, so the line is centred on it, starts at it or
            // ends at it.
            int x = area.x + (area.width - width) / 2;
            if (label.alignment == Text::Alignment::Left)
                x = area.x;
            else if (label.alignment == Text::Alignment::Right)
                x = area.x + area.width - width;
            // Set before every copy, since the texture may still carry another label's tint.
            SDL_SetTextureColorMod(line->texture, label.color.r, label.color.g, label.color.b);
            SDL_SetTextureAlphaMod(line->texture, label.color.a);
            const SDL_Rect where{x, y, width, line->height};
            SDL_RenderCopy(_renderer, line->texture, nullptr, &where);
        }
        // Advances for an empty or undrawable line too, so the lines below keep their places.
        y += layout.lineSkip;
    }
}

void TextPainter::DropUnused() {
    // Layouts hold strings, not pointers to lines, so the two caches can be cleared independently.
    for (auto it = _layouts.begin(); it != _layouts.end();) {
        if (!it->second.used) {
            it = _layouts.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
    for (auto it = _lines.begin(); it != _lines.end();) {
        if (!it->second.used) {
            // Line has no destructor, so the texture must be freed before its entry is erased.
            SDL_DestroyTexture(it->second.texture);
            it = _lines.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

} // namespace zorvik::engine::frontend
