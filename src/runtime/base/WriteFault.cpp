/*
 * Sorts an errno value into a full disk, a folder that cannot be written, or anything else, and
 * words the message to match.
 */
#include "runtime/base/WriteFault.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace zorvik::base {

std::string WriteFault(int error, std::string_view action, const std::filesystem::path& path,
                       std::string_view folderKind) {
    std::string system = fmt::format("{} {}: {}", action, path.string(), std::strerror(error));
    std::string folder = path.parent_path().string();
    // A used-up quota (EDQUOT) counts as a full disk, and a read-only file system (EROFS) as a
    // folder without write permission.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return fmt::format("the disk is full at {} ({})", folder, system);
    case EACCES:
    case EPERM:
    case EROFS:
        return fmt::format("the {} {} cannot be written ({})", folderKind, folder, system);
    default:
        return system;
    }
}

} // namespace zorvik::base
