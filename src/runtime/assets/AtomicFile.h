#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::assets {

// How far a file is made durable before the rename that publishes it. Either way a reader sees the old file
// or the whole new one, never a part-written one.
enum class FlushPolicy {
    // The bytes reach the disk (fsync) before the rename, so that after a crash the file is still the old one
    // or the whole new one: for files a later run trusts, such as the cache's.
    Durable,
    // The rename alone: after a crash the file may be short. For output that is made again, such as a
    // content build's, where a flush per file would cost more than it saves.
    RenameOnly,
};

// A name for a temporary file of `name` that no other writer in this process uses at the same time.
[[nodiscard]] std::string TemporaryFileName(std::string_view name);

// Writes `bytes` to `temp` (on the same file system), flushed as `flush` says, and renames it to
// `destination`. On failure the temporary file is removed and `destination` is as it was; a full disk or a
// folder that cannot be written is said in plain words, the folder named as `folderKind` says.
[[nodiscard]] base::Status WriteFileAtomically(const std::filesystem::path& destination,
                                               std::span<const std::uint8_t> bytes, FlushPolicy flush,
                                               const std::filesystem::path& temp,
                                               std::string_view folderKind = "folder");
// The same through a temporary file beside `destination`.
[[nodiscard]] base::Status WriteFileAtomically(const std::filesystem::path& destination,
                                               std::span<const std::uint8_t> bytes, FlushPolicy flush);

} // namespace zorvik::assets
