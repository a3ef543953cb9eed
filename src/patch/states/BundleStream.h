#pragma once

#include "generated/ContentKeys.h"
#include "runtime/assets/FileStream.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace zorvik {

// A file stream over one bundle file whose every byte the content build XORed with KEY; its reads deliver
// the plain bytes, in place in the caller's buffer. Everything but Read is the plain file stream's, and
// positions and lengths are those of the file.
class BundleStream : public assets::FileStream {
public:
    // The bundle key; the build setting ZORVIK_BUNDLE_KEY, shared with the content tool.
    static constexpr std::uint8_t KEY = zorvik::BundleKey;

    // Opens for reading only, others may read: bundles live among the app's read-only built-in files too.
    BundleStream(const std::filesystem::path& path, assets::FileMode mode);
    BundleStream(const std::filesystem::path& path, assets::FileMode mode, assets::FileAccess access,
                 assets::FileShare share);

    std::int32_t Read(std::span<std::uint8_t> array, std::int32_t offset, std::int32_t count) override;
};

// XORs every byte of `bytes` with `key`, a word at a time.
void XorInPlace(std::span<std::uint8_t> bytes, std::uint8_t key);

} // namespace zorvik
