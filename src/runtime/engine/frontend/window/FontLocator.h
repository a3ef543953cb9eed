#pragma once

#include "runtime/base/Result.h"

#include <string>

namespace zorvik::engine::frontend {

// A font file and the face in it (a collection such as a .ttc holds several).
struct FontFace {
    std::string path;
    int index = 0;
};

// What a window says when it has no font with Chinese characters.
inline constexpr const char* NoChineseFontMessage = "no font with Chinese characters was found: install "
                                                    "fonts-noto-cjk, or name a font file in ZORVIK_UI_FONT";
// A character of the patch window's texts ("初始化游戏！"), which a font without Chinese lacks.
inline constexpr char32_t ChineseProbe = 0x521D;

// The font a window draws its texts with, one that has Chinese characters: the file named by the environment
// variable ZORVIK_UI_FONT (face 0), else the face fontconfig matches for "Noto Sans CJK SC" when it covers
// Chinese, else Debian's Noto Sans CJK file (fonts-noto-cjk). None of them: an error that says what to
// install. The file named by ZORVIK_UI_FONT is checked for Chinese when it is opened (TextPainter::Check).
[[nodiscard]] base::Result<FontFace> LocateUiFont();

} // namespace zorvik::engine::frontend
