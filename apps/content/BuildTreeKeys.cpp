/*
 * Reads key paths, not the keys themselves, from a text file of "name path" lines. A file that
 * cannot be opened yields no lines, so all paths stay empty.
 */
#include "BuildTreeKeys.h"

#include "ProgramFiles.h"

#include <fstream>
#include <string>

namespace zorvik::content {

BuildTreeKeys BuildTreeKeys::Read(const std::filesystem::path& file) {
    BuildTreeKeys keys;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Splitting at the first space lets a path contain spaces.
        std::size_t space = line.find(' ');
        if (line.starts_with('#') || space == std::string::npos)
            continue;
        std::string name = line.substr(0, space);
        std::filesystem::path path = line.substr(space + 1);
        if (path.is_relative())
            path = (file.parent_path() / path).lexically_normal();
        // Unknown names are ignored, and a repeated name keeps its last path.
        if (name == "module-secret-key")
            keys.Module = path;
        else if (name == "root-secret-key")
            keys.Root = path;
        else if (name == "release-secret-key")
            keys.Release = path;
    }
    return keys;
}

BuildTreeKeys BuildTreeKeys::OfThisProgram() {
    return Read(cli::ProgramFolder() / "zorvik-content.keys");
}

} // namespace zorvik::content
