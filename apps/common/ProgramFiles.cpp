/*
 * Resolves paths against the folder of the running executable, which Linux gives through
 * /proc/self/exe.
 */
#include "ProgramFiles.h"

#include <cassert>

namespace zorvik::cli {

std::filesystem::path ProgramFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : self.parent_path();
}

std::filesystem::path FromProgramFolder(const std::filesystem::path& path) {
    // From /opt/tool/bin, "../share/x" becomes /opt/tool/share/x; the ".." is folded as text,
    // without looking at symbolic links.
    return path.empty() || path.is_absolute() ? path : (ProgramFolder() / path).lexically_normal();
}

std::filesystem::path FirstBesideProgram(std::initializer_list<std::string_view> candidates) {
    assert(candidates.size() > 0);
    for (std::string_view candidate : candidates) {
        std::filesystem::path path = FromProgramFolder(candidate);
        std::error_code error;
        // The error_code overload does not throw: an unreadable candidate counts as absent.
        if (std::filesystem::exists(path, error))
            return path;
    }
    return FromProgramFolder(*candidates.begin());
}

} // namespace zorvik::cli
