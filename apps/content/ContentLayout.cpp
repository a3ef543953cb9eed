/*
 * Turns platform, package and file names into places in a build's output, and decides how long a
 * served file may be cached. Nothing here touches the disk. CacheControl rests on IsPointerFile,
 * so a new kind of file that changes in place has to be added there.
 */
#include "ContentLayout.h"

namespace zorvik::content {

std::string PlatformFolder(std::string_view platform) {
    for (std::string_view known : {"Android", "IPhone", "WebGL", "PC"})
        if (platform == known)
            return std::string(known);
    return {};
}

std::filesystem::path ChannelFolder(const std::filesystem::path& out, std::string_view platformFolder,
                                    std::string_view package) {
    return out / "server" / "CDN" / std::string(platformFolder) / std::string(package) / std::string(Channel);
}

bool IsPointerFile(std::string_view fileName) {
    // The size test wants a package name before the suffix, so a bare ".version" is no pointer
    // file.
    return fileName == "VERSION.txt" || fileName == "FORCE_UPDATE_VERSION.txt" || fileName == "keys.json" ||
           (fileName.ends_with(".version") && fileName.size() > std::string_view(".version").size());
}

std::string_view CacheControl(std::string_view fileName) {
    return IsPointerFile(fileName) ? "no-cache" : "public, max-age=31536000, immutable";
}

} // namespace zorvik::content
