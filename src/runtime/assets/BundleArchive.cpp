#include "runtime/assets/BundleArchive.h"

#include "runtime/assets/AssetNames.h"

#include <cstring>
#include <fmt/format.h>
#include <set>

namespace assets {

namespace {

constexpr std::string_view Magic = "ZVBUNDLE";

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    template <typename T> bool Get(T& value) {
        if (_bytes.size() - _at < sizeof(T))
            return false;
        value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(_bytes[_at + i]) << (8 * i));
        _at += sizeof(T);
        return true;
    }
    bool Get(std::string& text, std::size_t length) {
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

template <typename T> void Put(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

using Failure = base::Result<BundleArchive>;

} // namespace

base::Result<BundleArchive> BundleArchive::Parse(BundleBytes bytes) {
    Reader reader(bytes);
    std::string magic;
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    if (!reader.Get(magic, Magic.size()) || magic != Magic)
        return Failure::Fail("bundle: not a bundle (bad magic)");
    if (!reader.Get(version) || version != FormatVersion)
        return Failure::Fail(
            fmt::format("bundle: format {} is not supported (this build reads {})", version, FormatVersion));
    if (!reader.Get(count))
        return Failure::Fail("bundle: truncated header");
    BundleArchive archive;
    std::set<std::string_view> seen;
    std::uint64_t body = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry entry;
        std::uint32_t length = 0;
        std::uint8_t kind = 0;
        if (!reader.Get(length) || !reader.Get(entry.Location, length) || !reader.Get(kind) ||
            !reader.Get(entry.Size))
            return Failure::Fail(fmt::format("bundle: truncated entry table at entry {}", i));
        if (auto status = CheckRelativePath("bundle entry", entry.Location); !status.Ok())
            return Failure::Fail(fmt::format("bundle: {}", status.Error()));
        if (kind > static_cast<std::uint8_t>(AssetKind::RawFile))
            return Failure::Fail(
                fmt::format("bundle: entry \"{}\" has an unknown kind {}", entry.Location, kind));
        if (entry.Size > bytes.size())
            return Failure::Fail(
                fmt::format("bundle: entry \"{}\" is larger than the bundle", entry.Location));
        entry.Kind = static_cast<AssetKind>(kind);
        entry.Offset = body;
        body += entry.Size;
        if (body > bytes.size())
            return Failure::Fail("bundle: the entries are larger than the bundle");
        archive._entries.push_back(std::move(entry));
    }
    for (const Entry& entry : archive._entries)
        if (!seen.insert(entry.Location).second)
            return Failure::Fail(fmt::format("bundle: entry \"{}\" is listed twice", entry.Location));
    if (body != bytes.size() - reader.At())
        return Failure::Fail(fmt::format("bundle: the body holds {} bytes, the table lists {}",
                                         bytes.size() - reader.At(), body));
    for (Entry& entry : archive._entries)
        entry.Offset += reader.At();
    archive._bytes = std::move(bytes);
    return archive;
}

const BundleArchive::Entry* BundleArchive::Find(std::string_view location) const {
    for (const Entry& entry : _entries)
        if (entry.Location == location)
            return &entry;
    return nullptr;
}

std::span<const std::uint8_t> BundleArchive::Bytes(const Entry& entry) const {
    return std::span<const std::uint8_t>(_bytes).subspan(entry.Offset, entry.Size);
}

void BundleWriter::Add(std::string location, AssetKind kind, std::vector<std::uint8_t> bytes) {
    _items.push_back({std::move(location), kind, std::move(bytes)});
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
    std::vector<std::uint8_t> out(Magic.begin(), Magic.end());
    Put(out, BundleArchive::FormatVersion);
    Put(out, static_cast<std::uint32_t>(_items.size()));
    for (const Item& item : _items) {
        Put(out, static_cast<std::uint32_t>(item.location.size()));
        out.insert(out.end(), item.location.begin(), item.location.end());
        Put(out, static_cast<std::uint8_t>(item.kind));
        Put(out, static_cast<std::uint64_t>(item.bytes.size()));
    }
    for (const Item& item : _items)
        out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    return out;
}

} // namespace assets
