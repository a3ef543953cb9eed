#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace zorvik::cli {

// The files a program ships with, found from where the program itself is, so that an installed tree
// (<prefix>/bin beside <prefix>/share/zorvik) and a build tree moved elsewhere both work.

// The running program's folder; the current folder when it cannot be read.
[[nodiscard]] std::filesystem::path ProgramFolder();

// `path` as it stands when absolute or empty, else taken from the program's folder.
[[nodiscard]] std::filesystem::path FromProgramFolder(const std::filesystem::path& path);

// The first of `candidates` (each taken from the program's folder) that exists; the first one when none
// does, so that an error names where the file was looked for first.
[[nodiscard]] std::filesystem::path FirstBesideProgram(std::initializer_list<std::string_view> candidates);

} // namespace zorvik::cli
