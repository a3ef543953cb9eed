#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorvik::assets {

// The limits a launcher applies to the files of a release that are not fixed by the formats themselves,
// defined here once for the launcher and for `zorvik-content build` and `verify`, which refuse a release
// past any of them: no launcher could read it, and every user would see only "check the network". The
// statements' limit is trust::StatementSizeLimit, beside their format.

// The largest manifest a launcher downloads, in bytes: set when the launcher is built.
[[nodiscard]] std::uint64_t ManifestSizeLimit();
inline constexpr std::string_view ManifestSizeLimitSetting =
    "configure the launcher and the content tool with a higher -DZORVIK_MANIFEST_LIMIT=BYTES";

// A module list ("AOTDLLList", "HotUpdateDLLList"): lists are not signed, so their size is bounded; a few
// dozen modules is what a game has, far below these.
inline constexpr std::size_t ModuleListByteLimit = 64 * 1024;
inline constexpr std::size_t ModuleListEntryLimit = 1024;

// The longest package version the cache saves and reads back (PackageVersion.txt).
inline constexpr std::size_t PackageVersionLengthLimit = 255;
// The longest file name the cache stores: a file system's 255 bytes less what a temporary name adds
// (".<pid>.<counter>.part", 24 bytes at most), for bundle files, patches and the manifest's file name.
inline constexpr std::size_t CacheFileNameLimit = 255 - 24;

// How a limit fixed in the code is raised: in the one place that defines it, for both programs.
inline constexpr std::string_view FixedLimitSetting =
    "raise it in src/runtime/assets/ContentLimits.h and build the launcher and the content tool again";

} // namespace zorvik::assets
