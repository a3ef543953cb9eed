#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvik::assets {

// The editor simulation's build: turns the package's content source folder into plain bundles and a manifest
// under the package's cache folder ("simulate/"), so the package can run without the content tool.
class EditorSimulateModeHelper {
public:
    // Builds from the sample content that the development build assembles (its folder is compiled in); throws
    // std::runtime_error when that folder is not there, i.e. outside the development environment, or when the
    // build fails.
    [[nodiscard]] static std::string SimulateBuild(std::string_view packageName);
    // Builds from `sourceFolder`; the source's package name must be `packageName`.
    [[nodiscard]] static std::string SimulateBuild(std::string_view packageName,
                                                   const std::filesystem::path& sourceFolder);
    // The sample's assembled content source folder in the development build.
    [[nodiscard]] static std::filesystem::path DevelopmentSourceFolder();
};

} // namespace zorvik::assets
