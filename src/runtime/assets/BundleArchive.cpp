/*
 * Reads bundles into archives and builds bundles from added items. ReadBundleTable checks the
 * table and works out where each entry's bytes lie; BundleArchive::Parse then keeps the input as
 * it is, or has Inflate build a new buffer when an entry is compressed. Either way Find and Bytes
 * deal with plain bytes only. In the other direction BundleWriter::Finish codes the items first,
 * because the table in front of the body needs their stored sizes.
 */
#include "runtime/assets/BundleArchive.h"

#include "runtime/assets/AssetNames.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <set>

namespace zorvik::assets {

namespace {

constexpr std::string_view Magic = "ZVBUNDLE";

// A cursor over borrowed bytes. A read that does not fit returns false and leaves the cursor where
// it was, so `_at` never passes the end and the subtractions below cannot wrap.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    template <typename T> bool Get(T& value) {
        if (_bytes.size() - _at < sizeof(T))
            return false;
        value = 0;
        // The lowest byte comes first, whatever the host's byte order: 01 02 00 00 reads as 1 + 2
        // * 256 = 513.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(_bytes[_at + i]) << (8 * i));
        _at += sizeof(T);
        return true;
    }
    bool Get(std::string& text, std::size_t length) {
        // Tested before the text is assigned, so a huge length in a short input fails without
        // allocating for it.
        if (_bytes.size() - _at < length)
            return false;
        text.assign(reinterpret_cast<const char*>(_bytes.data() + _at), length);
        _at += length;
        return true;
    }
    [[nodiscard]] std::size_t At() const { return _at; }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _at = 0;
};

// The counterpart of ByteReader::Get. The type of `value` sets how many bytes are written, so a
// changed argument type changes the format.
template <typename T> void Put(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

using ArchiveFailure = base::Result<BundleArchive>;

enum class EntryCoding : std::uint8_t { None = 0, Zstd = 1 };

// An entry as the table lists it: where its stored bytes are and how to turn them into its plain ones.
struct StoredEntry {
    // The table does not store offsets, so ReadEntry leaves this at 0; Parse fills it in from the
    // start of the bundle.
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    EntryCoding Compression = EntryCoding::None;
};

base::Status ReadEntry(ByteReader& reader, std::uint32_t version, BundleArchive::Entry& entry,
                       StoredEntry& stored) {
    std::uint32_t length = 0;
    std::uint8_t kind = 0;
    std::uint8_t compression = 0;
    // The reads run from left to right in the order of the fields in the file, and stop at the
    // first that fails.
    if (!reader.Get(length) || !reader.Get(entry.Location, length) || !reader.Get(kind) ||
        !reader.Get(entry.Size))
        return base::Status::Fail("truncated entry table");
    // Version 1 has no stored size or compression field, so its entries count as uncompressed with
    // both sizes equal.
    stored.Size = entry.Size;
    if (version >= 2 && (!reader.Get(compression) || !reader.Get(stored.Size)))
        return base::Status::Fail("truncated entry table");
    if (auto status = CheckRelativePath("bundle entry", entry.Location); !status.Ok())
        return status;
    // The raw numbers are checked before they are cast to the enums below. A kind added after
    // RawFile needs this limit raised.
    if (kind > static_cast<std::uint8_t>(AssetKind::RawFile))
        return base::Status::Fail(fmt::format("entry \"{}\" has an unknown kind {}", entry.Location, kind));
    if (compression > static_cast<std::uint8_t>(EntryCoding::Zstd))
        return base::Status::Fail(
            fmt::format("entry \"{}\" has an unknown compression {}", entry.Location, compression));
    stored.Compression = static_cast<EntryCoding>(compression);
    entry.Kind = static_cast<AssetKind>(kind);
    // Inflate copies the plain size from the stored place, so the two must agree: a size of 100
    // with 80 stored would run 20 bytes into what follows.
    if (stored.Compression == EntryCoding::None && stored.Size != entry.Size)
        return base::Status::Fail(fmt::format("entry \"{}\" is not compressed but stores {} bytes of {}",
                                              entry.Location, stored.Size, entry.Size));
    return {};
}

// The plain entries of a bundle with compressed ones, into `plain`; sets the entries' offsets there.
base::Status Inflate(const BundleBytes& bytes, const std::vector<StoredEntry>& stored,
                     std::vector<BundleArchive::Entry>& entries, BundleBytes& plain) {
    auto view = [&bytes](const StoredEntry& where) {
        return std::span<const std::uint8_t>(bytes).subspan(where.Offset, where.Size);
    };
    // The first pass checks the frames and adds up the sizes, so the buffer is allocated only once
    // all entries have passed. Sizes 10, 20 and 5 get the offsets 0, 10 and 30, and a total of 35.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].Compression == EntryCoding::Zstd)
            if (auto status = CheckEntryFrames(view(stored[i]), entries[i].Size); !status.Ok())
                return base::Status::Fail(
                    fmt::format("entry \"{}\": {}", entries[i].Location, status.Error()));
        // Compared before adding, because a wrapped total would give a buffer too small for the
        // offsets.
        if (entries[i].Size > std::numeric_limits<std::size_t>::max() - total)
            return base::Status::Fail("the entries are too large to load");
        entries[i].Offset = total;
        total += entries[i].Size;
    }
    try {
        plain = BundleBytes(total);
    } catch (const std::bad_alloc&) {
        return base::Status::Fail(fmt::format("no memory for the {} bytes of its entries", total));
    }
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::span<std::uint8_t> into =
            std::span<std::uint8_t>(plain).subspan(entries[i].Offset, entries[i].Size);
        if (stored[i].Compression == EntryCoding::None)
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(stored[i].Offset), into.size(),
                        into.begin());
        else if (auto status = DecompressEntry(view(stored[i]), into); !status.Ok())
            return base::Status::Fail(fmt::format("entry \"{}\": {}", entries[i].Location, status.Error()));
    }
    return {};
}

} // namespace

// `head` must be no longer than `size`. Offsets are first counted from the start of the body,
// because where the body begins is known only after the last entry has been read.
base::Result<BundleTable> ReadBundleTable(std::span<const std::uint8_t> head, std::uint64_t size) {
    using Failed = base::Result<BundleTable>;
    ByteReader reader(head);
    std::string magic;
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    if (!reader.Get(magic, Magic.size()) || magic != Magic)
        return Failed::Fail("bundle: not a bundle (bad magic)");
    if (!reader.Get(version) || version < 1 || version > BundleArchive::FormatVersion)
        return Failed::Fail(fmt::format("bundle: format {} is not supported (this build reads 1 to {})",
                                        version, BundleArchive::FormatVersion));
    if (!reader.Get(count))
        return Failed::Fail("bundle: truncated header");
    BundleTable table;
    std::uint64_t body = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        BundleTable::Item item;
        StoredEntry where;
        if (auto status = ReadEntry(reader, version, item.Entry, where); !status.Ok())
            return Failed::Fail(fmt::format("bundle: {} at entry {}", status.Error(), i));
        // With this entry and the running sum each limited to `size`, the addition below cannot
        // wrap for any size under 2^63.
        if (where.Size > size)
            return Failed::Fail(
                fmt::format("bundle: entry \"{}\" is larger than the bundle", item.Entry.Location));
        item.StoredOffset = body;
        item.StoredSize = where.Size;
        item.Zstd = where.Compression == EntryCoding::Zstd;
        body += where.Size;
        if (body > size)
            return Failed::Fail("bundle: the entries are larger than the bundle");
        table.Items.push_back(std::move(item));
    }
    // The set holds views into the items' strings, so it is filled only after the vector has
    // stopped growing; a reallocation would leave views of moved strings dangling.
    std::set<std::string_view> seen;
    for (const auto& item : table.Items)
        if (!seen.insert(item.Entry.Location).second)
            return Failed::Fail(fmt::format("bundle: entry \"{}\" is listed twice", item.Entry.Location));
    // The sizes must match exactly, so extra bytes at the end are refused as well as missing ones.
    // If the table of a 100-byte bundle ends at 60, its entries must store 40.
    if (body != size - reader.At())
        return Failed::Fail(
            fmt::format("bundle: the body holds {} bytes, the table lists {}", size - reader.At(), body));
    // Now the offsets are moved past the table: with the body at 60, entries at 0 and 10 become 60
    // and 70.
    for (auto& item : table.Items)
        item.StoredOffset += reader.At();
    return table;
}

base::Result<BundleArchive> BundleArchive::Parse(BundleBytes bytes) {
    auto table = ReadBundleTable(bytes, bytes.size());
    if (!table.Ok())
        return ArchiveFailure::Fail(table.Error());
    BundleArchive archive;
    std::vector<StoredEntry> stored;
    bool compressed = false;
    for (auto& item : table->Items) {
        stored.push_back(
            {item.StoredOffset, item.StoredSize, item.Zstd ? EntryCoding::Zstd : EntryCoding::None});
        compressed |= item.Zstd;
        // Right as it stands if the input is kept; Inflate replaces it with an offset into the new
        // buffer.
        item.Entry.Offset = item.StoredOffset;
        archive._entries.push_back(std::move(item.Entry));
    }
    // Without compressed entries the input is kept whole, table included, which is why the offsets
    // count from the start of the bundle.
    if (!compressed) {
        archive._bytes = std::move(bytes);
        return archive;
    }
    // One compressed entry is enough to send all of them to the new buffer, the uncompressed ones
    // by copying.
    if (auto status = Inflate(bytes, stored, archive._entries, archive._bytes); !status.Ok())
        return ArchiveFailure::Fail(fmt::format("bundle: {}", status.Error()));
    return archive;
}

// Scans in table order and returns a pointer into the archive's own entries, or null. Parse has
// refused duplicates, so the first match is the only one.
const BundleArchive::Entry* BundleArchive::Find(std::string_view location) const {
    for (const Entry& entry : _entries)
        if (entry.Location == location)
            return &entry;
    return nullptr;
}

// `entry` must come from this archive, as its range is not checked here. The span is a view of the
// archive's buffer and must not outlive it.
std::span<const std::uint8_t> BundleArchive::Bytes(const Entry& entry) const {
    return std::span<const std::uint8_t>(_bytes).subspan(entry.Offset, entry.Size);
}

// Takes the item as given; an unsafe or duplicate location is refused only when the bundle is
// read. The order of calls is the order of the entries.
void BundleWriter::Add(std::string location, AssetKind kind, std::vector<std::uint8_t> bytes) {
    _items.push_back({std::move(location), kind, std::move(bytes)});
}

std::vector<std::uint8_t> EncodeBundleTable(const std::vector<BundleTableEntry>& entries) {
    std::vector<std::uint8_t> out(Magic.begin(), Magic.end());
    Put(out, BundleArchive::FormatVersion);
    Put(out, static_cast<std::uint32_t>(entries.size()));
    // The fields must stay in the order ReadEntry reads them. An entry with a 5-byte location
    // takes 4 + 5 + 1 + 8 + 1 + 8 = 27 bytes, after a header of 16.
    for (const BundleTableEntry& entry : entries) {
        Put(out, static_cast<std::uint32_t>(entry.Location.size()));
        out.insert(out.end(), entry.Location.begin(), entry.Location.end());
        Put(out, static_cast<std::uint8_t>(entry.Kind));
        Put(out, entry.Size);
        Put(out, static_cast<std::uint8_t>(entry.Zstd ? EntryCoding::Zstd : EntryCoding::None));
        Put(out, entry.StoredSize);
    }
    return out;
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
    // An empty slot means that the item is stored plain, which is the case for all of them when
    // the method is not Zstd.
    std::vector<std::optional<std::vector<std::uint8_t>>> compressed(_items.size());
    if (_compression.Kind == BundleCompression::Method::Zstd)
        for (std::size_t i = 0; i < _items.size(); ++i)
            compressed[i] = CompressEntry(_items[i].bytes, EntryCodec{_compression.Level});
    std::vector<BundleTableEntry> table;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const Item& item = _items[i];
        table.push_back({item.location, item.kind, item.bytes.size(), compressed[i].has_value(),
                         compressed[i] ? compressed[i]->size() : item.bytes.size()});
    }
    std::vector<std::uint8_t> out = EncodeBundleTable(table);
    // The bodies must follow in table order without gaps, because the reader finds each one by
    // adding up the stored sizes before it.
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const std::vector<std::uint8_t>& bytes = compressed[i] ? *compressed[i] : _items[i].bytes;
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

} // namespace zorvik::assets
