#include "patch/states/BundleStream.h"

#include <cstring>

namespace zorvik {

BundleStream::BundleStream(const std::filesystem::path& path, assets::FileMode mode)
    : FileStream(path, mode, assets::FileAccess::Read, assets::FileShare::Read) {}

BundleStream::BundleStream(const std::filesystem::path& path, assets::FileMode mode,
                           assets::FileAccess access, assets::FileShare share)
    : FileStream(path, mode, access, share) {}

std::int32_t BundleStream::Read(std::span<std::uint8_t> array, std::int32_t offset, std::int32_t count) {
    std::int32_t got = FileStream::Read(array, offset, count);
    // A short read decodes only the `got` bytes starting at `offset`; the rest of the caller's
    // buffer is not XORed.
    XorInPlace(array.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(got)), KEY);
    return got;
}

void XorInPlace(std::span<std::uint8_t> bytes, std::uint8_t key) {
    // A byte loop is left unvectorised at -O2; 64-bit words run near memory speed.
    const std::uint64_t wide = 0x0101010101010101ULL * key;
    std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    // A 45-byte span takes one 32-byte round, one 8-byte round and five single bytes. The memcpy
    // calls allow word access at any alignment.
    for (; left >= 32; at += 32, left -= 32) {
        std::uint64_t words[4];
        std::memcpy(words, at, sizeof words);
        words[0] ^= wide;
        words[1] ^= wide;
        words[2] ^= wide;
        words[3] ^= wide;
        std::memcpy(at, words, sizeof words);
    }
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        word ^= wide;
        std::memcpy(at, &word, sizeof word);
    }
    for (; left > 0; ++at, --left)
        *at ^= key;
}

} // namespace zorvik
