/*
 * Estimates how much of a file is new by cutting both versions into chunks and adding up the
 * updated chunks whose bytes match no old chunk. ForEachChunk walks a buffer and asks ChunkLength
 * for each cut, which a rolling hash finds from the bytes themselves. Since cuts follow content
 * and not position, both walks can meet at the same cuts again after an insertion.
 */
#include "ChangedBytes.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace zorvik::content {

namespace {

// A cut where the rolling hash of the last 64 bytes has its top 13 bits zero: equal content cuts equally
// wherever it has moved to.
constexpr std::size_t MinChunk = 2 * 1024;
constexpr std::size_t MaxChunk = 32 * 1024;
constexpr std::uint64_t CutMask = ~std::uint64_t{0} << (64 - 13);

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
    // Through plain pointers: unoptimised builds (the sanitized tests') make each operator[] a call.
    const std::uint8_t* bytes = rest.data();
    const std::uint64_t* gear = Gear.data();
    std::uint64_t hash = 0;
    // Each step shifts the hash by one bit, so a byte is gone after 64 more. Starting at 1984
    // fills the hash before the first test at 2048, and the bytes before that need no hashing.
    for (std::size_t i = MinChunk - 64; i < end; ++i) {
        hash = (hash << 1) + gear[bytes[i]];
        if (i >= MinChunk && (hash & CutMask) == 0)
            return i + 1;
    }
    return end;
}

template <typename Visit> void ForEachChunk(std::span<const std::uint8_t> bytes, Visit visit) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = ChunkLength(bytes.subspan(at));
        visit(std::string_view(reinterpret_cast<const char*>(bytes.data() + at), length));
        at += length;
    }
}

} // namespace

std::uint64_t ChangedBytes(std::span<const std::uint8_t> old, std::span<const std::uint8_t> updated) {
    // The views point into old, so nothing is copied.
    std::unordered_set<std::string_view> chunks;
    chunks.reserve(old.size() / 4096 + 1);
    ForEachChunk(old, [&chunks](std::string_view chunk) { chunks.insert(chunk); });
    std::uint64_t changed = 0;
    ForEachChunk(updated, [&](std::string_view chunk) {
        if (!chunks.contains(chunk))
            changed += chunk.size();
    });
    return changed;
}

} // namespace zorvik::content
