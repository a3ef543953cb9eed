#pragma once

#include "runtime/assets/BundleCompression.h"
#include "runtime/base/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvik::assets {

// The head of a patch over a bundle's plain entries (docs/content-format.md), little-endian:
//   "ZVPLAINP", u32 version (1)
//   u32 old skip, u8 old xor          how the old file holds its bundle bytes: after `skip` bytes, each byte
//                                     XORed with `xor` (0: as they are)
//   u32 header length, the header, u8 new xor    what the new file holds before its bundle bytes, and its XOR
//   i32 level, u32 frame size         the codec of the new bundle's zstd entries
//   u32 table length, the table       the new bundle's magic, version and table (EncodeBundleTable)
//   u32 count, per reused frame: u32 entry, u32 frame, u64 offset, u64 size
//                                     frames of the new bundle's zstd entries found byte for byte at `offset`
//                                     of the old bundle's bytes, copied instead of encoded again
// then one zstd frame: the new bundle's plain entries one after another, with the old bundle's plain entries
// one after another as its prefix.
struct PlainPatchHead {
    static constexpr std::uint32_t FormatVersion = 1;
    // A head beyond these is damaged: no build writes one.
    static constexpr std::uint32_t MaxHeaderSize = 4096;
    static constexpr std::uint32_t MaxTableSize = 64 << 20;

    struct ReusedFrame {
        std::uint32_t Entry = 0;
        std::uint32_t Frame = 0;
        std::uint64_t OldOffset = 0;
        std::uint64_t Size = 0;
    };

    std::uint32_t OldSkip = 0;
    std::uint8_t OldXor = 0;
    std::vector<std::uint8_t> NewHeader;
    std::uint8_t NewXor = 0;
    EntryCodec Codec;
    std::vector<std::uint8_t> Table;
    std::vector<ReusedFrame> Reused;
};

[[nodiscard]] std::vector<std::uint8_t> EncodePlainPatchHead(const PlainPatchHead& head);

// The head read from the first bytes of a patch, with the number of bytes it takes; nothing while `bytes` is
// too short to hold it. Fails on a wrong magic, an unknown version, sizes beyond the limits above or a codec
// EntryCodec::Valid refuses.
struct DecodedPlainPatchHead {
    PlainPatchHead Head;
    std::size_t Length = 0;
};
[[nodiscard]] base::Result<std::optional<DecodedPlainPatchHead>>
DecodePlainPatchHead(std::span<const std::uint8_t> bytes);

} // namespace zorvik::assets
