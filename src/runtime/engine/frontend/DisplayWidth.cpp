#include "runtime/engine/frontend/DisplayWidth.h"

#include "runtime/base/Utf8.h"
#include "runtime/engine/frontend/TextFit.h"

#include <algorithm>
#include <utf8proc.h>
#include <utility>

namespace zorvik::engine::frontend {

namespace {

bool IsControl(char32_t codepoint) {
    return codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0);
}

int Width(const std::vector<Glyph>& glyphs) {
    int width = 0;
    for (const Glyph& glyph : glyphs)
        width += glyph.width;
    return width;
}

} // namespace

int CodepointWidth(char32_t codepoint) {
    if (IsControl(codepoint))
        return 0;
    auto point = static_cast<utf8proc_int32_t>(codepoint);
    const utf8proc_property_t* property = utf8proc_get_property(point);
    // Two corrections to the library's widths, so that they match what terminals draw: a conjoining jamo
    // vowel or final consonant joins the syllable its leading consonant starts, and a spacing mark takes a
    // column of its own (the library counts every mark as none).
    if (property->boundclass == UTF8PROC_BOUNDCLASS_V || property->boundclass == UTF8PROC_BOUNDCLASS_T)
        return 0;
    if (property->category == UTF8PROC_CATEGORY_MC)
        return 1;
    return utf8proc_charwidth(point);
}

std::vector<Glyph> Glyphs(std::string_view utf8) {
    std::vector<Glyph> glyphs;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t codepoint = base::DecodeUtf8(utf8, pos);
        // This replaces line breaks as well, so WrapToWidth has to split at '\n' before it asks
        // for glyphs.
        if (IsControl(codepoint))
            codepoint = base::ReplacementCharacter;
        int width = CodepointWidth(codepoint);
        // At the start of the text there is no glyph to join, so a zero-width character becomes a
        // glyph of width 0.
        if (width == 0 && !glyphs.empty()) {
            base::AppendUtf8(codepoint, glyphs.back().bytes);
            continue;
        }
        Glyph glyph;
        base::AppendUtf8(codepoint, glyph.bytes);
        glyph.width = width;
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

int DisplayWidth(std::string_view utf8) {
    return Width(Glyphs(utf8));
}

std::vector<std::string> WrapToWidth(std::string_view utf8, int width) {
    return WrapLines(utf8, float(std::max(width, 2)),
                     [](std::string_view line) { return float(DisplayWidth(line)); });
}

std::string ClipToWidth(std::string_view utf8, int width) {
    std::string clipped;
    int used = 0;
    for (const Glyph& glyph : Glyphs(utf8)) {
        if (used + glyph.width > width)
            break;
        used += glyph.width;
        clipped += glyph.bytes;
    }
    return clipped;
}

} // namespace zorvik::engine::frontend
