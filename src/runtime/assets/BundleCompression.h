#pragma once

#include "runtime/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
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

// How a build cuts and compresses a zstd entry: whoever encodes plain bytes with the same codec (the same
// zstd version and these parameters) makes the same stored bytes, which is what lets a launcher rebuild a
// bundle from its plain bytes after a patch (docs/content-format.md).
struct EntryCodec {
    // Large enough that a frame compresses within a few per cent of one frame of the whole entry, small
    // enough that one changed record re-encodes one MiB, not the entry (docs/download.md measures it).
    static constexpr std::uint32_t DefaultFrameSize = 1 << 20;
    static constexpr std::uint32_t MinFrameSize = 64 << 10;
    static constexpr std::uint32_t MaxFrameSize = 64 << 20;

    int Level = BundleCompression::DefaultLevel;
    std::uint32_t FrameSize = DefaultFrameSize;

    // The zstd library this program runs with, as its version string ("1.5.4").
    [[nodiscard]] static std::string_view ZstdVersion();
    // Whether these parameters are ones an encoder may be asked for: a level of 1 to 19, a frame size within
    // the bounds above.
    [[nodiscard]] bool Valid() const;
    [[nodiscard]] std::size_t FrameCount(std::uint64_t plainSize) const {
        return static_cast<std::size_t>((plainSize + FrameSize - 1) / FrameSize);
    }
    [[nodiscard]] std::span<const std::uint8_t> FrameOf(std::span<const std::uint8_t> plain,
                                                        std::size_t frame) const {
        std::size_t at = frame * FrameSize;
        return plain.subspan(at, std::min<std::size_t>(FrameSize, plain.size() - at));
    }
};

// Runs job(i) for every i below `count`, in any order and on any number of threads, and returns once every
// job has run. An empty one runs them in order on the calling thread.
using ForEachIndex = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;

// One frame of an entry as the codec stores it: a zstd frame of its own (no dictionary, no prefix), saying
// its content size and carrying its checksum.
[[nodiscard]] std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> plain,
                                                    const EntryCodec& codec);

// The entry's bytes as zstd frames of the codec's frame size, compressed independently (so in parallel
// through `forEach`), so that an edit changes only the frames it falls into. Nothing when compression would
// not make the entry smaller: the first frame is tried alone, and an entry whose first frame does not shrink
// (media, packed or random data) is stored as it is without compressing the rest.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
CompressEntry(std::span<const std::uint8_t> plain, const EntryCodec& codec, const ForEachIndex& forEach = {});

// The zstd frames of an entry's stored bytes, one after another; nothing when they are not whole frames.
[[nodiscard]] std::vector<std::span<const std::uint8_t>> SplitFrames(std::span<const std::uint8_t> stored);

// Whether an entry's frames are whole and say they hold `size` bytes; cheap, so that nothing is allocated for
// an entry that cannot hold what the table says.
[[nodiscard]] base::Status CheckEntryFrames(std::span<const std::uint8_t> stored, std::uint64_t size);

// Decompresses an entry's frames into `plain`, which has the size the bundle's table gives. Fails on frames
// that are bad, truncated or hold another size, never writing past `plain`.
[[nodiscard]] base::Status DecompressEntry(std::span<const std::uint8_t> stored,
                                           std::span<std::uint8_t> plain);

} // namespace zorvik::assets
