#include "BundleFileWriter.h"

#include "ContentLayout.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/BundleCompression.h"
#include "runtime/assets/download/Sha256.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace zorvik::content {

namespace fs = std::filesystem;
using assets::BundleStorage;

namespace {

// 4 * 1,048,576 = 4,194,304 bytes: with full reads a file of 10 MiB passes in blocks of 4, 4 and 2
// MiB.
constexpr std::size_t BlockSize = 4 << 20;

// A file descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0)
            ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const { return _fd; }
    // Closes now; false when the last writes failed.
    bool Close() { return ::close(std::exchange(_fd, -1)) == 0; }

private:
    int _fd;
};

// The bundle file being written: every byte goes through the storage way, and into the hash while the bytes
// arrive in file order.
class StoredWriter {
public:
    StoredWriter(int fd, BundleStorage storage, bool hashing)
        : _fd(fd), _storage(storage), _hashing(hashing) {}

    bool Write(std::span<const std::uint8_t> plain) {
        if (_storage != BundleStorage::Stream && _storage != BundleStorage::Memory)
            return WriteStored(plain);
        _buffer.assign(plain.begin(), plain.end());
        for (auto& byte : _buffer)
            byte ^= zorvik::BundleKey;
        return WriteStored(_buffer);
    }
    bool WriteStored(std::span<const std::uint8_t> stored) {
        if (_hashing)
            _hash.Update(std::as_bytes(stored));
        for (std::size_t done = 0; done < stored.size();) {
            ssize_t now = ::pwrite(_fd, stored.data() + done, stored.size() - done,
                                   static_cast<off_t>(_position + done));
            if (now < 0)
                return false;
            done += static_cast<std::size_t>(now);
        }
        _position += stored.size();
        return true;
    }
    // Writes at `position` without moving on or hashing: for the table once the sizes are known.
    bool Rewrite(std::uint64_t position, std::span<const std::uint8_t> plain) {
        std::uint64_t saved = std::exchange(_position, position);
        bool hashing = std::exchange(_hashing, false);
        bool written = Write(plain);
        _position = saved;
        _hashing = hashing;
        return written;
    }
    [[nodiscard]] std::uint64_t Position() const { return _position; }
    // Goes back to `position`, to write over what followed it (only while not hashing).
    void Rewind(std::uint64_t position) { _position = position; }
    [[nodiscard]] std::string FinishHash() { return _hash.FinishHex(); }

private:
    int _fd;
    BundleStorage _storage;
    bool _hashing;
    std::uint64_t _position = 0;
    std::vector<std::uint8_t> _buffer;
    assets::download::Sha256 _hash;
};

// An entry's plain bytes: held (signatures, modules, compressed assets) or read from the source as written.
struct Entry {
    // Describes the entry as uncompressed. After compression WriteBundleFile changes its own copy
    // in the table, not this one, so Size here stays the plain length.
    assets::BundleTableEntry table;
    std::variant<std::vector<std::uint8_t>, fs::path> bytes;
};

base::Result<std::vector<Entry>> PlanEntries(const assets::ContentSource& source,
                                             const assets::ContentSource::Bundle& bundle,
                                             const assets::ModuleSigner& signer) {
    using Planned = base::Result<std::vector<Entry>>;
    std::vector<Entry> entries;
    for (const auto& asset : bundle.Assets) {
        fs::path path = source.Folder / asset.File;
        bool checked = asset.Kind == assets::AssetKind::Template || asset.Kind == assets::AssetKind::Scene;
        // An empty signer turns signing off: the asset is then planned without a ".sig" entry.
        bool signing = asset.Signed && signer;
        if (!checked && !signing) {
            std::error_code error;
            std::uint64_t size = fs::file_size(path, error);
            if (error)
                return Planned::Fail(fmt::format("cannot read {}: {}", path.string(), error.message()));
            entries.push_back({{asset.Location, asset.Kind, size, false, size}, path});
            continue;
        }
        auto bytes = assets::ReadWholeFile(path);
        if (!bytes.Ok())
            return Planned::Fail(bytes.Error());
        if (auto status = assets::CheckAssetBytes(asset, bytes.Value()); !status.Ok())
            return Planned::Fail(status.Error());
        std::uint64_t size = bytes->size();
        if (!signing) {
            // Checked, then read again as it is written: only one asset is ever held.
            entries.push_back({{asset.Location, asset.Kind, size, false, size}, path});
            continue;
        }
        auto signature = signer(bytes.Value());
        if (!signature.Ok())
            return Planned::Fail(fmt::format("{}: {}", asset.File, signature.Error()));
        // Taken before the vector is moved from. A module at "a.dll" gives two entries,
        // "a.dll.sig" and then "a.dll", so the signature stands ahead of it in the bundle.
        std::uint64_t signatureSize = signature->size();
        entries.push_back(
            {{asset.Location + ".sig", assets::AssetKind::RawFile, signatureSize, false, signatureSize},
             std::move(signature.Value())});
        // The module's bytes as signed.
        entries.push_back({{asset.Location, asset.Kind, size, false, size}, std::move(bytes.Value())});
    }
    return entries;
}

// A source file's bytes into the bundle, a block at a time: read, hashed, transformed and written, so only
// a block is ever in memory. The block is the caller's, one for every file of the bundle: a bundle of small
// files would otherwise map and zero a fresh block for each.
base::Status StreamFile(const fs::path& path, std::uint64_t size, StoredWriter& out,
                        const fs::path& bundleFile, const BuildProgress& progress,
                        std::vector<std::uint8_t>& block) {
    Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return base::Status::Fail(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    block.resize(BlockSize);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t got = ::read(in.Get(), block.data(), block.size());
        if (got < 0)
            return base::Status::Fail(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        if (total > size)
            break;
        if (!out.Write({block.data(), static_cast<std::size_t>(got)}))
            return base::Status::Fail(
                fmt::format("cannot write {}: {}", bundleFile.string(), std::strerror(errno)));
        if (progress)
            progress(static_cast<std::uint64_t>(got), false);
    }
    if (total != size)
        return base::Status::Fail(fmt::format("{} changed while the build read it", path.string()));
    return {};
}

// Frames read, compressed and written at once: enough for every core, few enough that their plain bytes stay
// a few MiB whatever the asset's size.
constexpr std::size_t FramesAtOnce = 32;

// A source file's bytes into the bundle as zstd frames of the codec, a batch of frames at a time, each batch
// compressed in parallel through `forEach`: only the batch is in memory, whatever the file's size. The stored
// size, or nothing when the file does not get smaller (its first frame does not, or the whole does not); then
// nothing of it counts as written.
base::Result<std::optional<std::uint64_t>>
CompressFile(const fs::path& path, std::uint64_t size, const assets::EntryCodec& codec, StoredWriter& out,
             const fs::path& bundleFile, const BuildProgress& progress, const assets::ForEachIndex& forEach) {
    using Compressed = base::Result<std::optional<std::uint64_t>>;
    Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return Compressed::Fail(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t start = out.Position();
    std::size_t count = codec.FrameCount(size);
    std::vector<std::uint8_t> plain;
    std::uint64_t stored = 0;
    for (std::size_t first = 0; first < count; first += FramesAtOnce) {
        std::size_t frames = std::min(FramesAtOnce, count - first);
        std::uint64_t at = std::uint64_t{first} * codec.FrameSize;
        plain.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t{frames} * codec.FrameSize, size - at)));
        for (std::size_t done = 0; done < plain.size();) {
            ssize_t got =
                ::pread(in.Get(), plain.data() + done, plain.size() - done, static_cast<off_t>(at + done));
            if (got < 0)
                return Compressed::Fail(
                    fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
            if (got == 0)
                return Compressed::Fail(fmt::format("{} changed while the build read it", path.string()));
            done += static_cast<std::size_t>(got);
        }
        std::vector<std::vector<std::uint8_t>> encoded(frames);
        auto encode = [&](std::size_t i) {
            encoded[i] = assets::EncodeFrame(codec.FrameOf(plain, i), codec);
        };
        std::size_t from = 0;
        if (first == 0) {
            // A first frame that does not shrink says the rest will not either (media, packed or random
            // data).
            encode(0);
            if (encoded[0].size() >= codec.FrameOf(plain, 0).size())
                return std::optional<std::uint64_t>();
            from = 1;
        }
        if (forEach)
            forEach(frames - from, [&](std::size_t i) { encode(from + i); });
        else
            for (std::size_t i = from; i < frames; ++i)
                encode(i);
        for (const auto& frame : encoded) {
            stored += frame.size();
            if (!out.Write(frame))
                return Compressed::Fail(
                    fmt::format("cannot write {}: {}", bundleFile.string(), std::strerror(errno)));
        }
        if (progress)
            progress(plain.size(), false);
    }
    struct stat after {};
    if (::fstat(in.Get(), &after) != 0 || static_cast<std::uint64_t>(after.st_size) != size)
        return Compressed::Fail(fmt::format("{} changed while the build read it", path.string()));
    if (stored >= size) {
        out.Rewind(start);
        return std::optional<std::uint64_t>();
    }
    return std::optional(stored);
}

} // namespace

base::Result<StoredBundle> WriteBundleFile(const assets::ContentSource& source,
                                           const assets::ContentSource::Bundle& bundle,
                                           const assets::ModuleSigner& signer, const fs::path& file,
                                           const BuildProgress& progress,
                                           const assets::ForEachIndex& forEach) {
    using Written = base::Result<StoredBundle>;
    auto entries = PlanEntries(source, bundle, signer);
    if (!entries.Ok())
        return Written::Fail(entries.Error());
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        return Written::Fail(fmt::format("cannot write {}: {}", file.string(), std::strerror(errno)));
    auto failed = [&] {
        return Written::Fail(fmt::format("cannot write {}: {}", file.string(), std::strerror(errno)));
    };
    bool compress = bundle.Compression.Kind == assets::BundleCompression::Method::Zstd;
    // Compressed sizes are known only once compressed: the table is written again at the end, and the file
    // hashed once whole.
    StoredWriter out(fd.Get(), bundle.Storage, !compress);
    if (bundle.Storage == BundleStorage::Offset) {
        std::vector<std::uint8_t> header(OffsetHeaderSize, 0);
        std::memcpy(header.data(), "ZVOFFSET", 8);
        if (!out.WriteStored(header))
            return failed();
    }
    std::vector<assets::BundleTableEntry> table;
    for (const Entry& entry : entries.Value())
        table.push_back(entry.table);
    std::uint64_t tableAt = out.Position();
    if (!out.Write(assets::EncodeBundleTable(table)))
        return failed();
    std::vector<std::uint8_t> block;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        Entry& entry = (*entries)[i];
        const fs::path* path = std::get_if<fs::path>(&entry.bytes);
        std::optional<std::uint64_t> compressed;
        if (path && compress) {
            auto written = CompressFile(*path, entry.table.Size, {bundle.Compression.Level}, out, file,
                                        progress, forEach);
            if (!written.Ok())
                return Written::Fail(written.Error());
            compressed = written.Value();
            if (compressed) {
                table[i].Zstd = true;
                table[i].StoredSize = *compressed;
            }
        }
        if (path && !compressed) {
            if (auto status = StreamFile(*path, entry.table.Size, out, file, progress, block); !status.Ok())
                return Written::Fail(status.Error());
        } else if (!path) {
            auto& bytes = std::get<std::vector<std::uint8_t>>(entry.bytes);
            if (compress)
                if (auto packed = assets::CompressEntry(bytes, {bundle.Compression.Level}, forEach)) {
                    bytes = std::move(*packed);
                    table[i].Zstd = true;
                    table[i].StoredSize = bytes.size();
                }
            if (!out.Write(bytes))
                return failed();
            if (progress)
                progress(entry.table.Size, false);
            bytes = {};
        }
        if (progress)
            progress(0, true);
    }
    if (compress && !out.Rewrite(tableAt, assets::EncodeBundleTable(table)))
        return failed();
    std::uint64_t size = out.Position();
    // An entry given up on after some frames was written over: the file ends where the writer does.
    if (::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0 || !fd.Close())
        return failed();
    if (!compress)
        return StoredBundle{size, out.FinishHash()};
    auto hash = assets::download::Sha256HexOfFile(file);
    if (!hash.Ok())
        return Written::Fail(hash.Error());
    return StoredBundle{size, hash.Value()};
}

} // namespace zorvik::content
