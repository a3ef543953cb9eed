#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvik::content {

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
[[nodiscard]] inline std::filesystem::path ServerRoot(const std::filesystem::path& out) {
    return out / "server";
}

// Whether a served file is a pointer file: "VERSION.txt", "FORCE_UPDATE_VERSION.txt", "<package>.version" or
// "keys.json", the files that name the current release and change in place. Every other file a build writes
// carries its version or hash in its name and never changes.
[[nodiscard]] bool IsPointerFile(std::string_view fileName);
// The Cache-Control value for a served file: "no-cache" for a pointer file, else
// "public, max-age=31536000, immutable".
[[nodiscard]] std::string_view CacheControl(std::string_view fileName);

[[nodiscard]] inline std::filesystem::path BuiltinRoot(const std::filesystem::path& out) {
    return out / "builtin";
}

} // namespace zorvik::content
