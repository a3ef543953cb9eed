#include "ContentLayout.h"

namespace content {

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

} // namespace content
