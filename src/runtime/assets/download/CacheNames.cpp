#include "runtime/assets/download/CacheNames.h"

namespace assets::download {

std::filesystem::path IncomingFolder(const std::filesystem::path& cacheDir) {
    return cacheDir / IncomingFolderName();
}

bool IsCacheFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name != IncomingFolderName() &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace assets::download
