/*
 * Finds the window's font by trying its sources in turn and returning the first that answers. A
 * ZORVIK_UI_FONT that names no file ends the search with an error instead of falling through,
 * whereas a failed fontconfig match just leads on to the fixed Debian path.
 */
#include "runtime/engine/frontend/window/FontLocator.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <optional>

namespace zorvik::engine::frontend {

namespace {

// Where Debian's fonts-noto-cjk puts the collection; face 2 is the Simplified Chinese one.
constexpr const char* DebianNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int DebianNotoCjkSimplifiedChinese = 2;

// Every failure returns nullopt, which sends LocateUiFont on to its next source.
std::optional<FontFace> MatchWithFontconfig() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return std::nullopt;
    // Declared before the patterns, so it is destroyed after them.
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> ownedConfig(config, FcConfigDestroy);
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("Noto Sans CJK SC:lang=zh-cn")), FcPatternDestroy);
    if (!pattern)
        return std::nullopt;
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(config, pattern.get(), &result),
                                                                  FcPatternDestroy);
    if (!match)
        return std::nullopt;
    // Fontconfig always answers with some font; only one that has Chinese will do.
    FcCharSet* characters = nullptr;
    // `characters` and `file` point into `match` and must not be freed here; FontFace copies the
    // path before `match` is destroyed.
    FcChar8* file = nullptr;
    // Stays 0, the first face, when the match carries no index.
    int index = 0;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &characters) != FcResultMatch ||
        !FcCharSetHasChar(characters, ChineseProbe) ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    return FontFace{reinterpret_cast<const char*>(file), index};
}

} // namespace

base::Result<FontFace> LocateUiFont() {
    // An empty variable counts as unset.
    if (const char* named = std::getenv("ZORVIK_UI_FONT"); named && *named) {
        std::error_code error;
        // The overload with an error code reports an unreadable path as false instead of throwing.
        if (!std::filesystem::is_regular_file(named, error))
            return base::Result<FontFace>::Fail(fmt::format("ZORVIK_UI_FONT names no font file: {}", named));
        return FontFace{named, 0};
    }
    if (auto matched = MatchWithFontconfig())
        return *matched;
    std::error_code error;
    if (std::filesystem::is_regular_file(DebianNotoCjk, error))
        return FontFace{DebianNotoCjk, DebianNotoCjkSimplifiedChinese};
    return base::Result<FontFace>::Fail(NoChineseFontMessage);
}

} // namespace zorvik::engine::frontend
