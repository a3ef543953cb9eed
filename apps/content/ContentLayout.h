#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace content {

// The build's output: OUT/server is served as is (any static server or CDN), OUT/builtin is packaged with
// the app as its built-in files.
inline constexpr std::string_view Channel = "Default";
inline constexpr std::size_t OffsetHeaderSize = 32;

// "Android", "IPhone", "WebGL" or "PC"; empty for an unknown platform.
[[nodiscard]] std::string PlatformFolder(std::string_view platform);
// OUT/server/CDN/<platform>/<package>/Default: holds VERSION.txt, FORCE_UPDATE_VERSION.txt and one
// folder per resource version (the package's remote root).
[[nodiscard]] std::filesystem::path ChannelFolder(const std::filesystem::path& out,
                                                  std::string_view platformFolder, std::string_view package);
[[nodiscard]] inline std::filesystem::path BuiltinRoot(const std::filesystem::path& out) {
    return out / "builtin";
}

} // namespace content
