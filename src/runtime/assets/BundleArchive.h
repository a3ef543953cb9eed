#pragma once

#include "runtime/assets/BundleBytes.h"
#include "runtime/assets/BundleCompression.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::assets {

// The plain bytes of one bundle: the assets it holds, by location. Binary, little-endian
// (docs/content-format.md): "ZVBUNDLE", u32 version, u32 entry count, then per entry
//   version 1: u32 location length, location, u8 kind, u64 size;
//   version 2: the same, then u8 compression (0 none, 1 zstd) and u64 stored size;
// then the entries' (stored) bytes in entry order.
class BundleArchive {
public:
    static constexpr std::uint32_t FormatVersion = 2;

    struct Entry {
        std::string Location;
        AssetKind Kind = AssetKind::RawFile;
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
    };

    // Refuses a wrong magic, an unknown version, a truncated or oversized table or body, unsafe or duplicate
    // locations, and compressed entries whose frames are bad or hold another size than the table's.
    // Compressed entries are decompressed straight into the archive's bytes, which hold exactly the sizes the
    // table gives.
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

// A bundle's table read without its body, for tools that walk a bundle file piece by piece: each entry with
// where its stored bytes are (from the start of the bundle's plain bytes) and how they are coded.
struct BundleTable {
    struct Item {
        BundleArchive::Entry Entry;
        std::uint64_t StoredOffset = 0;
        std::uint64_t StoredSize = 0;
        bool Zstd = false;
    };
    std::vector<Item> Items;
};

// Reads the table from `head`, the first bytes of a bundle whose plain bytes are `size` long, with the checks
// of BundleArchive::Parse short of the entries' bytes. A `head` too short for the table fails as truncated:
// read more and try again.
[[nodiscard]] base::Result<BundleTable> ReadBundleTable(std::span<const std::uint8_t> head,
                                                        std::uint64_t size);

// One entry of a bundle's table as written: its plain size, and how many bytes it takes in the bundle.
struct BundleTableEntry {
    std::string Location;
    AssetKind Kind = AssetKind::RawFile;
    std::uint64_t Size = 0;
    bool Zstd = false;
    std::uint64_t StoredSize = 0;
};

// The magic, version and table of a bundle in the current format version; the entries' stored bytes follow
// it in table order. Its length depends on the locations only, not on the sizes.
[[nodiscard]] std::vector<std::uint8_t> EncodeBundleTable(const std::vector<BundleTableEntry>& entries);

// Builds the bytes of a bundle, in the current format version.
class BundleWriter {
public:
    explicit BundleWriter(BundleCompression compression = {}) : _compression(compression) {}
    void Add(std::string location, AssetKind kind, std::vector<std::uint8_t> bytes);
    [[nodiscard]] std::vector<std::uint8_t> Finish() const;

private:
    struct Item {
        std::string location;
        AssetKind kind;
        std::vector<std::uint8_t> bytes;
    };
    BundleCompression _compression;
    std::vector<Item> _items;
};

} // namespace zorvik::assets
