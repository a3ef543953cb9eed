/*
 * Turns an entry's plain bytes into a run of separate zstd frames and back. CompressEntry cuts the
 * entry by the codec's frame size and has EncodeFrame compress the pieces; DecompressEntry first
 * has CheckEntryFrames compare the announced total with the output size, then walks the frames in
 * stored order. The stored bytes carry no index, so SplitFrames and DecompressEntry find where a
 * frame ends by asking zstd. Each thread keeps its own compression and decompression context, so
 * calls on different threads share no state.
 */
#include "runtime/assets/BundleCompression.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <fmt/format.h>
#include <memory>
#include <stdexcept>
#include <zstd.h>

namespace zorvik::assets {

namespace {

struct FreeCCtx {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDCtx {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

} // namespace

std::string_view EntryCodec::ZstdVersion() {
    return ZSTD_versionString();
}

// The lower bound on the frame size also keeps out zero, by which FrameCount divides.
bool EntryCodec::Valid() const {
    return Level >= 1 && Level <= 19 && FrameSize >= MinFrameSize && FrameSize <= MaxFrameSize;
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> plain, const EntryCodec& codec) {
    // One context per thread, kept: its tables (some 17 MiB at level 12) are not allocated and faulted in
    // again for every frame. A context reset to the same parameters encodes exactly as a new one.
    thread_local std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
    if (!context)
        throw std::bad_alloc();
    // The parameters are reset too, since the kept context still has those of the last call,
    // perhaps for another codec.
    ZSTD_CCtx_reset(context.get(), ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, codec.Level);
    // Four bytes a frame buy a clear error for a damaged frame instead of wrong bytes.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    // Room for the worst case, not zero-filled: only what the frame takes is touched and kept.
    std::size_t bound = ZSTD_compressBound(plain.size());
    auto room = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    std::size_t written = ZSTD_compress2(context.get(), room.get(), bound, plain.data(), plain.size());
    if (ZSTD_isError(written))
        throw std::runtime_error(fmt::format("zstd: {}", ZSTD_getErrorName(written)));
    return std::vector<std::uint8_t>(room.get(), room.get() + written);
}

std::optional<std::vector<std::uint8_t>> CompressEntry(std::span<const std::uint8_t> plain,
                                                       const EntryCodec& codec, const ForEachIndex& forEach) {
    std::size_t count = codec.FrameCount(plain.size());
    if (count == 0)
        return std::nullopt;
    // With the default 1 MiB frames a 2.5 MiB entry has three: two full ones and one of 0.5 MiB.
    // Frame 0 is made here, and jobs 0 and 1 make frames 1 and 2.
    std::vector<std::vector<std::uint8_t>> frames(count);
    frames[0] = EncodeFrame(codec.FrameOf(plain, 0), codec);
    if (frames[0].size() >= codec.FrameOf(plain, 0).size())
        return std::nullopt;
    // Each job writes only its own slot of a vector that no longer changes size, so jobs on
    // several threads need no lock.
    auto encode = [&](std::size_t index) {
        frames[index + 1] = EncodeFrame(codec.FrameOf(plain, index + 1), codec);
    };
    if (forEach)
        forEach(count - 1, encode);
    else
        for (std::size_t i = 0; i + 1 < count; ++i)
            encode(i);
    std::size_t total = 0;
    for (const auto& frame : frames)
        total += frame.size();
    // Later frames may grow even if the first shrank, so the total decides again; an equal size
    // counts as no gain.
    if (total >= plain.size())
        return std::nullopt;
    std::vector<std::uint8_t> stored;
    stored.reserve(total);
    for (auto& frame : frames) {
        stored.insert(stored.end(), frame.begin(), frame.end());
        frame = {};
    }
    return stored;
}

// One bad frame discards those already found; empty input gives an empty list too, so callers
// cannot tell the two apart.
std::vector<std::span<const std::uint8_t>> SplitFrames(std::span<const std::uint8_t> stored) {
    std::vector<std::span<const std::uint8_t>> frames;
    for (std::size_t at = 0; at < stored.size();) {
        std::size_t size = ZSTD_findFrameCompressedSize(stored.data() + at, stored.size() - at);
        if (ZSTD_isError(size))
            return {};
        frames.push_back(stored.subspan(at, size));
        at += size;
    }
    return frames;
}

base::Status CheckEntryFrames(std::span<const std::uint8_t> stored, std::uint64_t size) {
    unsigned long long announced = ZSTD_findDecompressedSize(stored.data(), stored.size());
    if (announced == ZSTD_CONTENTSIZE_ERROR)
        return base::Status::Fail("not zstd frames, or truncated ones");
    if (announced == ZSTD_CONTENTSIZE_UNKNOWN)
        return base::Status::Fail("the zstd frames do not say their size");
    if (announced != size)
        return base::Status::Fail(
            fmt::format("the frames hold {} bytes, the table says {}", announced, size));
    return {};
}

base::Status DecompressEntry(std::span<const std::uint8_t> stored, std::span<std::uint8_t> plain) {
    if (auto status = CheckEntryFrames(stored, plain.size()); !status.Ok())
        return status;
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDCtx> context(ZSTD_createDCtx());
    if (!context)
        throw std::bad_alloc();
    std::size_t in = 0;
    std::size_t out = 0;
    std::size_t previous = 0;
    while (in < stored.size()) {
        std::span<const std::uint8_t> rest = stored.subspan(in);
        std::size_t frame = ZSTD_findFrameCompressedSize(rest.data(), rest.size());
        unsigned long long content =
            ZSTD_isError(frame) ? ZSTD_CONTENTSIZE_ERROR : ZSTD_getFrameContentSize(rest.data(), frame);
        // out never exceeds plain.size(), so the subtraction cannot wrap; with 10 bytes of room
        // and 8 written, a frame announcing 3 fails here.
        if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN ||
            content > plain.size() - out)
            return base::Status::Fail("not zstd frames, or truncated ones");
        // The plain bytes of the frame before are offered as a prefix; zstd keeps it for one frame
        // only, hence a call for each. Frames from EncodeFrame refer to nothing outside themselves
        // and decode the same with it.
        if (out > 0)
            ZSTD_DCtx_refPrefix(context.get(), plain.data() + previous, out - previous);
        std::size_t got = ZSTD_decompressDCtx(context.get(), plain.data() + out, content, rest.data(), frame);
        if (ZSTD_isError(got))
            return base::Status::Fail(fmt::format("bad zstd data ({})", ZSTD_getErrorName(got)));
        if (got != content)
            return base::Status::Fail(
                fmt::format("a frame holds {} bytes, its header says {}", got, content));
        previous = out;
        out += got;
        in += frame;
    }
    return {};
}

} // namespace zorvik::assets
