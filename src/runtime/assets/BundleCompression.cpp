#include "runtime/assets/BundleCompression.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <array>
#include <fmt/format.h>
#include <memory>
#include <stdexcept>
#include <zstd.h>

namespace zorvik::assets {

namespace {

// Chunk bounds of the content-defined cut: a cut where the rolling hash's top 13 bits are zero, so about
// every 8 KiB past the minimum; the hash covers the last 64 bytes, so equal content cuts equally wherever it
// has moved to. Smaller chunks make smaller patches and compress worse: for game data these bounds keep a
// patch for 1 % of changed bytes under 3 % of the plain bundle (docs/download.md).
constexpr std::size_t MinChunk = 2 * 1024;
constexpr std::size_t MaxChunk = 32 * 1024;
constexpr std::uint64_t CutMask = ~std::uint64_t{0} << (64 - 13);
constexpr std::size_t GiveUpAfter = 1 << 20;

constexpr std::array<std::uint64_t, 256> GearTable() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x5a0b1e5d1f2c3b4aULL;
    for (auto& value : table) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        value = z ^ (z >> 31);
    }
    return table;
}
constexpr std::array<std::uint64_t, 256> Gear = GearTable();

std::size_t ChunkLength(std::span<const std::uint8_t> rest) {
    std::size_t end = std::min(rest.size(), MaxChunk);
    if (end <= MinChunk)
        return end;
    // Through plain pointers: the loop sees every byte of the content, and unoptimised builds (the sanitized
    // tests') make each operator[] a call of its own.
    const std::uint8_t* bytes = rest.data();
    const std::uint64_t* gear = Gear.data();
    std::uint64_t hash = 0;
    for (std::size_t i = MinChunk - 64; i < end; ++i) {
        hash = (hash << 1) + gear[bytes[i]];
        if (i >= MinChunk && (hash & CutMask) == 0)
            return i + 1;
    }
    return end;
}

struct FreeCCtx {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDCtx {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

} // namespace

std::optional<std::vector<std::uint8_t>> CompressEntry(std::span<const std::uint8_t> plain, int level) {
    std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
    if (!context)
        throw std::bad_alloc();
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    // Four bytes a frame buy a clear error for a damaged frame instead of wrong bytes.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    std::vector<std::uint8_t> stored;
    stored.reserve(ZSTD_compressBound(plain.size()));
    std::span<const std::uint8_t> previous;
    for (std::size_t at = 0; at < plain.size();) {
        std::span<const std::uint8_t> chunk = plain.subspan(at, ChunkLength(plain.subspan(at)));
        // The chunk before as the frame's prefix: most of what a frame of its own would lose, for a change
        // that now also changes the frame after it, not more.
        if (!previous.empty())
            ZSTD_CCtx_refPrefix(context.get(), previous.data(), previous.size());
        std::size_t before = stored.size();
        stored.resize(before + ZSTD_compressBound(chunk.size()));
        std::size_t written = ZSTD_compress2(context.get(), stored.data() + before, stored.size() - before,
                                             chunk.data(), chunk.size());
        if (ZSTD_isError(written))
            throw std::runtime_error(fmt::format("zstd: {}", ZSTD_getErrorName(written)));
        stored.resize(before + written);
        at += chunk.size();
        previous = chunk;
        // A first MiB that does not shrink says the rest will not either (media, packed or random data):
        // the build does not spend a compression of the whole entry to find out.
        if (stored.size() >= plain.size() || (at >= GiveUpAfter && stored.size() >= at))
            return std::nullopt;
    }
    if (stored.size() >= plain.size())
        return std::nullopt;
    stored.shrink_to_fit();
    return stored;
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
        if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN ||
            content > plain.size() - out)
            return base::Status::Fail("not zstd frames, or truncated ones");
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
