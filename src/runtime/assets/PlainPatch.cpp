/*
 * Turns the head of a plain-entry patch into bytes and back. Writing appends the fields in a fixed
 * order, each length before what it measures, and reading asks for them in the same order, so a
 * change to one side must be made in both. Decoding keeps no state between calls: a caller that
 * gets a patch piece by piece passes all bytes so far, from the first one, until the head is
 * complete. A read past the end is remembered, which tells a head still arriving from a damaged
 * one.
 */
#include "runtime/assets/PlainPatch.h"

#include <fmt/format.h>
#include <string_view>

namespace zorvik::assets {

namespace {

constexpr std::string_view PatchMagic = "ZVPLAINP";
// Two u32 and two u64, 24 bytes without padding; must match what the encoder writes per frame.
constexpr std::size_t ReusedFrameSize = 4 + 4 + 8 + 8;

// Low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01. A negative
// level is widened with its sign, so its low four bytes are its two's complement.
template <typename T> void PutLe(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

// Reads little-endian values; `short` once a read ran past the bytes there are.
class HeadReader {
public:
    explicit HeadReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}
    template <typename T> T Get() {
        T value = 0;
        // _at never passes the size, so the subtraction cannot wrap. A short read moves to the
        // end, so later reads of a value fail too and give 0.
        if (_bytes.size() - _at < sizeof(T)) {
            _short = true;
            _at = _bytes.size();
            return value;
        }
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value = static_cast<T>(value | static_cast<T>(static_cast<T>(_bytes[_at + i]) << (8 * i)));
        _at += sizeof(T);
        return value;
    }
    std::vector<std::uint8_t> Take(std::size_t length) {
        if (_bytes.size() - _at < length) {
            _short = true;
            _at = _bytes.size();
            return {};
        }
        std::vector<std::uint8_t> taken(_bytes.begin() + static_cast<std::ptrdiff_t>(_at),
                                        _bytes.begin() + static_cast<std::ptrdiff_t>(_at + length));
        _at += length;
        return taken;
    }
    [[nodiscard]] bool Short() const { return _short; }
    [[nodiscard]] std::size_t At() const { return _at; }
    [[nodiscard]] std::size_t Left() const { return _bytes.size() - _at; }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _at = 0;
    bool _short = false;
};

} // namespace

std::vector<std::uint8_t> EncodePlainPatchHead(const PlainPatchHead& head) {
    std::vector<std::uint8_t> out(PatchMagic.begin(), PatchMagic.end());
    PutLe(out, PlainPatchHead::FormatVersion);
    PutLe(out, head.OldSkip);
    PutLe(out, head.OldXor);
    PutLe(out, static_cast<std::uint32_t>(head.NewHeader.size()));
    out.insert(out.end(), head.NewHeader.begin(), head.NewHeader.end());
    PutLe(out, head.NewXor);
    PutLe(out, static_cast<std::int32_t>(head.Codec.Level));
    PutLe(out, head.Codec.FrameSize);
    PutLe(out, static_cast<std::uint32_t>(head.Table.size()));
    out.insert(out.end(), head.Table.begin(), head.Table.end());
    PutLe(out, static_cast<std::uint32_t>(head.Reused.size()));
    for (const auto& frame : head.Reused) {
        PutLe(out, frame.Entry);
        PutLe(out, frame.Frame);
        PutLe(out, frame.OldOffset);
        PutLe(out, frame.Size);
    }
    return out;
}

base::Result<std::optional<DecodedPlainPatchHead>> DecodePlainPatchHead(std::span<const std::uint8_t> bytes) {
    using Decoded = base::Result<std::optional<DecodedPlainPatchHead>>;
    Decoded notYet = std::optional<DecodedPlainPatchHead>();
    HeadReader reader(bytes);
    std::vector<std::uint8_t> magic = reader.Take(PatchMagic.size());
    // Fewer than eight bytes are judged by what is there: "ZVP" waits for more, "ZX" is refused at
    // once.
    if (reader.Short())
        return std::equal(bytes.begin(), bytes.end(), PatchMagic.begin())
                   ? notYet
                   : Decoded::Fail("not a patch over plain bytes (bad magic)");
    if (!std::equal(magic.begin(), magic.end(), PatchMagic.begin()))
        return Decoded::Fail("not a patch over plain bytes (bad magic)");
    auto version = reader.Get<std::uint32_t>();
    if (!reader.Short() && version != PlainPatchHead::FormatVersion)
        return Decoded::Fail(fmt::format("the patch's format {} is not supported (this build reads {})",
                                         version, PlainPatchHead::FormatVersion));
    DecodedPlainPatchHead decoded;
    PlainPatchHead& head = decoded.Head;
    head.OldSkip = reader.Get<std::uint32_t>();
    head.OldXor = reader.Get<std::uint8_t>();
    auto headerSize = reader.Get<std::uint32_t>();
    // Checked before the bytes are taken, so an oversized length fails without waiting for them.
    // After a short read the length is 0 and passes.
    if (headerSize > PlainPatchHead::MaxHeaderSize)
        return Decoded::Fail(fmt::format("the patch's file header of {} bytes is too large", headerSize));
    head.NewHeader = reader.Take(headerSize);
    head.NewXor = reader.Get<std::uint8_t>();
    head.Codec.Level = reader.Get<std::int32_t>();
    head.Codec.FrameSize = reader.Get<std::uint32_t>();
    // The zeros of a short read are no codec to judge.
    if (!reader.Short() && !head.Codec.Valid())
        return Decoded::Fail(
            fmt::format("the patch's codec (level {}, frames of {} bytes) is not one this build "
                        "encodes",
                        head.Codec.Level, head.Codec.FrameSize));
    auto tableSize = reader.Get<std::uint32_t>();
    if (tableSize > PlainPatchHead::MaxTableSize)
        return Decoded::Fail(fmt::format("the patch's table of {} bytes is too large", tableSize));
    head.Table = reader.Take(tableSize);
    auto count = reader.Get<std::uint32_t>();
    if (reader.Short())
        return notYet;
    // The list is sized only once all its bytes are there. Until then up to 2,796,202 frames (64
    // MiB / 24) mean waiting for more, and a larger count fails.
    if (reader.Left() < std::uint64_t{count} * ReusedFrameSize)
        return count > PlainPatchHead::MaxTableSize / ReusedFrameSize
                   ? Decoded::Fail(fmt::format("the patch lists {} reused frames, more than it can", count))
                   : notYet;
    head.Reused.resize(count);
    for (auto& frame : head.Reused) {
        frame.Entry = reader.Get<std::uint32_t>();
        frame.Frame = reader.Get<std::uint32_t>();
        frame.OldOffset = reader.Get<std::uint64_t>();
        frame.Size = reader.Get<std::uint64_t>();
    }
    // Where the zstd frame starts: with no header, table or reused frames, at byte 38.
    decoded.Length = reader.At();
    return std::optional(std::move(decoded));
}

} // namespace zorvik::assets
