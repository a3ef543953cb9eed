#pragma once

#include <filesystem>

namespace zorvik::content {

// The secret keys of the build tree a zorvik-content runs from, named by the file "zorvik-content.keys"
// beside the program (written by the build, never installed). An installed tool has none: it signs only with
// the keys it is given.
struct BuildTreeKeys {
    std::filesystem::path Module;
    std::filesystem::path Root;
    std::filesystem::path Release;

    // The keys named in `file` ("<name> <path>" lines; a relative path is taken from the file's folder); all
    // empty when there is no such file.
    [[nodiscard]] static BuildTreeKeys Read(const std::filesystem::path& file);
    // Those of the running program.
    [[nodiscard]] static BuildTreeKeys OfThisProgram();
};

} // namespace zorvik::content
