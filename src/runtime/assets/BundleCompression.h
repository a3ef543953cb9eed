#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvik::assets {

// How a bundle's entries are compressed when it is built.
struct BundleCompression {
    enum class Method { None, Zstd };
    static constexpr int DefaultLevel = 12;

    Method Kind = Method::Zstd;
    // A zstd level, 1 to 19.
    int Level = DefaultLevel;
};

// The entry's bytes as zstd frames, one frame per content-defined chunk (2 to 32 KiB, about 10 KiB), each
// with the chunk before as its prefix: a change in the plain bytes changes only the frames of the chunks it
// touches and of the chunk after, so a binary patch between two versions of a bundle carries those frames
// and copies the rest. Nothing when compression would not make the entry smaller.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> CompressEntry(std::span<const std::uint8_t> plain,
                                                                     int level);

// Whether an entry's frames are whole and say they hold `size` bytes; cheap, so that nothing is allocated for
// an entry that cannot hold what the table says.
[[nodiscard]] base::Status CheckEntryFrames(std::span<const std::uint8_t> stored, std::uint64_t size);

// Decompresses an entry's frames into `plain`, which has the size the bundle's table gives. Fails on frames
// that are bad, truncated or hold another size, never writing past `plain`.
[[nodiscard]] base::Status DecompressEntry(std::span<const std::uint8_t> stored,
                                           std::span<std::uint8_t> plain);

} // namespace zorvik::assets
