/*
 * Compares the sizes of a release's texts, names and lists with the launcher's limits and turns
 * the first excess into a failed status. Both public functions funnel each comparison through one
 * helper, which builds the message from what was measured, its size, the limit and advice on
 * raising it. Nothing is read from disk or kept between calls; the caller supplies the texts.
 */
#include "LaunchLimits.h"

#include "runtime/assets/ContentLimits.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/trust/SignedStatement.h"
#include "runtime/web/WebRequest.h"

#include <fmt/format.h>
#include <simdjson.h>

namespace zorvik::content {

namespace {

// Ends the sentence that Over builds after "shrink it, or", hence the lower case start and no full
// stop.
constexpr std::string_view StatementLimitSetting =
    "raise assets::trust::StatementSizeLimit in src/runtime/assets/trust/SignedStatement.h and build the "
    "launcher and the content tool again";
constexpr std::string_view SmallFileLimitSetting =
    "raise web::SmallBodyLimit in src/runtime/web/WebRequest.h and build the launcher and the content tool "
    "again";

// The limit itself still passes: with a limit of 100, a size of 100 is fine and 101 fails.
base::Status Over(std::string_view what, std::uint64_t size, std::uint64_t limit, std::string_view unit,
                  std::string_view raise) {
    if (size <= limit)
        return {};
    return base::Status::Fail(
        fmt::format("{} has {} {}, more than the {} {} a launcher reads, so every launcher "
                    "would refuse the release; shrink it, or {}",
                    what, size, unit, limit, unit, raise));
}

// Bytes are checked first, so an oversized list is never parsed.
base::Status CheckModuleList(const std::string& location, const std::string& text) {
    std::string what = fmt::format("module list {}", location);
    if (auto status =
            Over(what, text.size(), assets::ModuleListByteLimit, "bytes", assets::FixedLimitSetting);
        !status.Ok())
        return status;
    // `names` points into the parser's memory, so the parser has to outlive it.
    simdjson::dom::parser parser;
    simdjson::dom::array names;
    // Text that is not a JSON array passes here, since only size is judged.
    if (parser.parse(simdjson::padded_string(text)).get(names))
        return {};
    return Over(what, names.size(), assets::ModuleListEntryLimit, "entries", assets::FixedLimitSetting);
}

} // namespace

// `release.manifest` must be set, as it is dereferenced unchecked.
base::Status CheckLaunchLimits(const ReleaseTexts& release) {
    const assets::PackageManifest& manifest = *release.manifest;
    std::string manifestFile = assets::ManifestFileName(manifest.PackageName, manifest.PackageVersion);
    // All five statuses are computed before the loop starts; the earliest failure in this order is
    // the one reported.
    for (auto status :
         {Over(fmt::format("the manifest {}", manifestFile), release.manifestJson.size(),
               assets::ManifestSizeLimit(), "bytes", assets::ManifestSizeLimitSetting),
          Over("the keys statement", release.keysStatement.size(), assets::trust::StatementSizeLimit, "bytes",
               StatementLimitSetting),
          Over(fmt::format("the release statement of package version {}", manifest.PackageVersion),
               release.releaseStatement.size(), assets::trust::StatementSizeLimit, "bytes",
               StatementLimitSetting),
          Over(fmt::format("the package version \"{}\"", manifest.PackageVersion),
               manifest.PackageVersion.size(), assets::PackageVersionLengthLimit, "bytes",
               assets::FixedLimitSetting),
          Over(fmt::format("the manifest's file name {}", manifestFile), manifestFile.size(),
               assets::CacheFileNameLimit, "bytes", assets::FixedLimitSetting)})
        if (!status.Ok())
            return status;
    for (const auto& bundle : manifest.Bundles)
        if (auto status = Over(fmt::format("the file name of bundle {}", bundle.Name), bundle.FileName.size(),
                               assets::CacheFileNameLimit, "bytes", assets::FixedLimitSetting);
            !status.Ok())
            return status;
    for (const auto& [location, text] : release.moduleLists)
        if (auto status = CheckModuleList(location, text); !status.Ok())
            return status;
    return {};
}

base::Status CheckSmallFileLimit(std::string_view name, std::string_view text) {
    return Over(name, text.size(), web::SmallBodyLimit, "bytes", SmallFileLimitSetting);
}

} // namespace zorvik::content
