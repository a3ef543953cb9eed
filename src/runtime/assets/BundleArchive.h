#pragma once

#include "runtime/assets/BundleBytes.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

// The plain bytes of one bundle: the assets it holds, by location. Binary, little-endian, format version 1:
// "ZVBUNDLE", u32 version, u32 entry count, per entry (u32 location length, location, u8 kind, u64 size),
// then the entries' bytes in entry order (docs/content-format.md).
class BundleArchive {
public:
    static constexpr std::uint32_t FormatVersion = 1;

    struct Entry {
        std::string Location;
        AssetKind Kind = AssetKind::RawFile;
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
    };

    // Refuses a wrong magic, an unknown version, a truncated or oversized table or body, and unsafe or
    // duplicate locations.
    [[nodiscard]] static base::Result<BundleArchive> Parse(BundleBytes bytes);
    [[nodiscard]] static base::Result<BundleArchive> Parse(const std::vector<std::uint8_t>& bytes) {
        return Parse(BundleBytes(bytes.begin(), bytes.end()));
    }

    [[nodiscard]] const Entry* Find(std::string_view location) const;
    [[nodiscard]] std::span<const std::uint8_t> Bytes(const Entry& entry) const;
    [[nodiscard]] const std::vector<Entry>& Entries() const { return _entries; }

private:
    BundleBytes _bytes;
    std::vector<Entry> _entries;
};

// Builds the bytes of a bundle.
class BundleWriter {
public:
    void Add(std::string location, AssetKind kind, std::vector<std::uint8_t> bytes);
    [[nodiscard]] std::vector<std::uint8_t> Finish() const;

private:
    struct Item {
        std::string location;
        AssetKind kind;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Item> _items;
};

} // namespace assets
