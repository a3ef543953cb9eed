#pragma once

#include "runtime/base/Result.h"

#include <string>

namespace zorvik::engine::frontend {

// A font file and the face in it (a collection such as a .ttc holds several).
struct FontFace {
    std::string path;
    int index = 0;
};

// The font a window draws its texts with, one that has Chinese characters: the file named by the environment
// variable ZORVIK_UI_FONT (face 0), else the face fontconfig matches for "Noto Sans CJK SC" when it covers
// Chinese, else Debian's Noto Sans CJK file (fonts-noto-cjk). None of them: an error that says what to
// install.
[[nodiscard]] base::Result<FontFace> LocateUiFont();

} // namespace zorvik::engine::frontend
