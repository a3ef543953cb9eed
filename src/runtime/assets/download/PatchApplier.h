#pragma once

#include "runtime/assets/download/Sha256.h"
#include "runtime/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ZSTD_DCtx_s;

namespace zorvik::assets::download {

// A patch turns one bundle file into another: one zstd frame of the new file, compressed with the old file
// as its prefix dictionary (docs/content-format.md). Both sides hold the limits below.
struct PatchLimits {
    // A patch larger than this share of the new file is not written by the build and not used by the
    // launcher: it would save too little for the work of applying it.
    static constexpr std::uint64_t MaxSharePercent = 50;
    // The old and the new file together must fit in zstd's largest window (2 GiB).
    static constexpr std::uint64_t MaxFilesSize = std::uint64_t{1} << 31;

    // Whether a patch between files of these sizes can be made and applied.
    [[nodiscard]] static bool CanPatch(std::uint64_t oldSize, std::uint64_t newSize) {
        return oldSize > 0 && newSize > 0 && oldSize + newSize <= MaxFilesSize;
    }
    // Whether a patch of `patchSize` bytes is worth fetching instead of the new file.
    [[nodiscard]] static bool WorthIt(std::uint64_t patchSize, std::uint64_t newSize) {
        // Whole hundredths first: sizes come from outside and must not overflow.
        return patchSize <= newSize / 100 * MaxSharePercent + newSize % 100 * MaxSharePercent / 100;
    }
};

// How hard a patch is looked for: a zstd level, and whether long-distance matching finds the old file's runs
// beyond the level's own window.
struct PatchEffort {
    int Level = 19;
    bool LongDistance = false;
};

// The patch from `oldFile` to `newFile`: by default at level 19, or level 9 with long-distance matching for
// files beyond 128 MiB. The files must pass PatchLimits::CanPatch.
[[nodiscard]] std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> oldFile,
                                                  std::span<const std::uint8_t> newFile,
                                                  std::optional<PatchEffort> effort = std::nullopt);

// For the line that tells why a patch failed: whether the old file it applied to was at fault. Hashes the
// old file and says "the old file F is damaged (...)" when it is not the file the patch was made from (its
// SHA-256 `from`), else nothing.
[[nodiscard]] std::string OldFileFault(const std::filesystem::path& oldFile, std::string_view from);

// Applies a patch as its bytes arrive, into a file of the new file's size. The old file is mapped, and so is
// the output; what the process holds of both is dropped every few MiB of output (the data stays in the page
// cache), so applying a patch to a file of any size keeps the memory flat. Fails, with a line that says why,
// on a patch that is damaged, truncated, too long or makes a file of another size. Any thread, one at a time.
class PatchApplier {
public:
    // `output` is an open, writable, empty file; its space is reserved (a full disk fails here, never while
    // writing through the mapping).
    // `hashing` false: the caller checks the result otherwise (and Finish gives an empty digest).
    [[nodiscard]] static base::Result<std::unique_ptr<PatchApplier>>
    Open(const std::filesystem::path& oldFile, int output, std::uint64_t newSize, bool hashing = true);
    ~PatchApplier();
    PatchApplier(const PatchApplier&) = delete;
    PatchApplier& operator=(const PatchApplier&) = delete;

    // Decodes what `patch` allows, hashing the new file's bytes as they are made.
    [[nodiscard]] base::Status Feed(std::span<const std::byte> patch);
    // Once the patch ended and made the whole file: the SHA-256 (lower-case hex) of the file it made.
    [[nodiscard]] base::Result<std::string> Finish();

private:
    PatchApplier() = default;
    void DropResident();
    [[nodiscard]] base::Status Decode(std::span<const std::byte> slice);

    struct Mapping {
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    Mapping _old;
    Mapping _new;
    ZSTD_DCtx_s* _context = nullptr;
    Sha256 _hash;
    std::uint64_t _produced = 0;
    std::uint64_t _droppedAt = 0;
    bool _ended = false;
    bool _hashing = true;
};

} // namespace zorvik::assets::download
