/*
 * Rebuilds a new bundle file from an old one and a patch that arrives in pieces. Write hashes the
 * pieces and passes them to Feed, which gathers the head; Prepare then unpacks the old bundle's
 * entries into one image file, and the applier makes the new bundle's plain image from it. Finish
 * checks the patch, has Encode compress the new image into the temporary file, and renames that
 * into place. The first error is kept in _error and stops the work until Finish reports it.
 * Discard clears away what a run leaves, and Begin calls it before each new run.
 */
#include "runtime/assets/PlainPatchSink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::assets {

namespace {

namespace fs = std::filesystem;

// Frames encoded (or copied) at once before they are written in order: enough to keep the disk pool's threads
// busy, few enough that their plain and stored bytes stay a few MiB.
constexpr std::size_t FramesAtOnce = 16;
// Uncompressed entries are written in pieces of this size, which also bounds the copy made to XOR
// them.
constexpr std::size_t CopyBlock = 4 << 20;
// The old bundle's table is read from its first bytes, more of them while the table is longer.
constexpr std::size_t FirstTableRead = 64 << 10;

// Takes errno as it is now, so call it straight after the system call that failed, with nothing in
// between that could change it.
base::Status Errno(std::string_view what) {
    return base::Status::Fail(fmt::format("{}: {}", what, std::strerror(errno)));
}

// Fills all of `into` or fails. pread may return less than asked for, so the loop goes on where it
// stopped. It leaves the descriptor's own position alone, which lets the frames in Encode read the
// old file through one descriptor at the same time.
base::Status ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into, const fs::path& file) {
    for (std::size_t done = 0; done < into.size();) {
        ssize_t got = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0)
            return Errno(fmt::format("cannot read {}", file.string()));
        // The end of the file before `into` is full: the table promised bytes the file does not
        // have.
        if (got == 0)
            return base::Status::Fail(
                fmt::format("{} is shorter than its bundle's table says", file.string()));
        done += static_cast<std::size_t>(got);
    }
    return {};
}

// Its own inverse, so the same call reads and writes XORed bytes; a second call with the same key
// on the same buffer undoes the first.
void Xor(std::span<std::uint8_t> bytes, std::uint8_t key) {
    if (key != 0)
        for (auto& byte : bytes)
            byte ^= key;
}

// A file mapping undone with its owner.
class Mapping {
public:
    // A failed mmap, also one of size 0, leaves _data null: ask Ok() before using Bytes(). The
    // mapping stays valid after its descriptor is closed. It is shared, so what is written through
    // it is what other readers of the file see.
    Mapping(int fd, std::size_t size, bool writable) : _size(size) {
        void* mapped =
            ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED)
            return;
        _data = static_cast<std::uint8_t*>(mapped);
        // Else a fault maps the large page-cache folio around the byte asked for, megabytes at a time.
        ::madvise(_data, _size, MADV_RANDOM);
    }
    ~Mapping() {
        if (_data)
            ::munmap(_data, _size);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    [[nodiscard]] bool Ok() const { return _data != nullptr; }
    [[nodiscard]] std::span<std::uint8_t> Bytes() const { return {_data, _size}; }
    // Drops what the process holds of the file; the bytes stay in the page cache.
    void Drop() const { ::madvise(_data, _size, MADV_DONTNEED); }

private:
    std::uint8_t* _data = nullptr;
    std::size_t _size;
};

// A file closed with its owner.
class OpenFile {
public:
    // Takes ownership of the descriptor. A failed open may be passed in as it is: a negative one
    // is not closed, and the caller tests Get().
    explicit OpenFile(int fd) : _fd(fd) {}
    ~OpenFile() {
        if (_fd >= 0)
            ::close(_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] int Get() const { return _fd; }

private:
    int _fd;
};

// Empties whatever an earlier run left under the name, but does not open a link there. Opened for
// reading too, since a shared mapping that is written needs both. Returns -1 with errno set on
// failure.
int CreateFile(const fs::path& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
}

// The old bundle's table, read from the old file's first bytes.
base::Result<BundleTable> ReadOldTable(int fd, const PlainPatchHead& head, std::uint64_t bundleSize,
                                       const fs::path& file) {
    using Table = base::Result<BundleTable>;
    std::vector<std::uint8_t> bytes;
    // A table cut off by the end of the bytes read shows only as an error, so an error is answered
    // with four times as many bytes: 64 KiB, 256 KiB and so on to 64 MiB. The last answer stands
    // once the whole bundle or that limit has been read. A bundle of 100,000 bytes is tried with
    // 65,536 and then whole.
    for (std::size_t length = FirstTableRead;; length *= 4) {
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, bundleSize)));
        if (auto status = ReadAt(fd, head.OldSkip, bytes, file); !status.Ok())
            return Table::Fail(status.Error());
        // Each round reads again from the start of the bundle, so no byte is XORed twice.
        Xor(bytes, head.OldXor);
        auto table = ReadBundleTable(bytes, bundleSize);
        if (table.Ok() || bytes.size() == bundleSize || length >= PlainPatchHead::MaxTableSize)
            return table;
    }
}

} // namespace

// `file` must carry a patch. The two image files take the temporary file's path with an ending
// added, so they lie in the same folder.
PlainPatchSink::PlainPatchSink(fs::path temporaryPath, fs::path finalPath, const download::DownloadFile& file,
                               download::DiskForEach forEach)
    : _temporaryPath(std::move(temporaryPath)), _finalPath(std::move(finalPath)),
      _oldImagePath(_temporaryPath.string() + ".old"), _newImagePath(_temporaryPath.string() + ".plain"),
      _size(file.size), _sha256(file.sha256), _patch(file.patch.value()), _forEach(std::move(forEach)) {}

PlainPatchSink::~PlainPatchSink() {
    Discard();
}

// The offset passed in is not used: a patch is taken from its first byte each time, with the hash,
// the count and the head started afresh.
void PlainPatchSink::Begin(std::int64_t) {
    Discard();
    _error.clear();
    _broken.store(false, std::memory_order_relaxed);
    _patchHash.Reset();
    _received = 0;
    _headBytes.clear();
    std::error_code error;
    // The error is not looked at here: without the folder, CreateFile below fails and tells it.
    fs::create_directories(_temporaryPath.parent_path(), error);
    _fd = CreateFile(_temporaryPath);
    if (_fd < 0)
        Fail(Errno(fmt::format("cannot create {}", _temporaryPath.string())).Error());
}

void PlainPatchSink::Write(std::span<const std::byte> bytes) {
    // Hashed even once spoilt: a patch that arrived as listed puts the blame on the old file.
    _patchHash.Update(bytes);
    _received += static_cast<std::int64_t>(bytes.size());
    if (!_error.empty())
        return;
    if (auto status = Feed(bytes); !status.Ok())
        Fail(status.Error());
}

// Until the head is complete each call adds to _headBytes and decodes them again from the start.
// Once _applier is set, the bytes go straight to it. Errors of the head itself are the patch's
// own; those of Prepare and the applier may come from the old file, so they go through Failure.
base::Status PlainPatchSink::Feed(std::span<const std::byte> bytes) {
    if (_applier) {
        auto fed = _applier->Feed(bytes);
        return fed.Ok() ? fed : base::Status::Fail(Failure(fed.Error()));
    }
    auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    _headBytes.insert(_headBytes.end(), data, data + bytes.size());
    auto decoded = DecodePlainPatchHead(_headBytes);
    if (!decoded.Ok())
        return base::Status::Fail(decoded.Error());
    if (!*decoded)
        return {};
    _head = std::move((*decoded)->Head);
    std::size_t length = (*decoded)->Length;
    if (auto status = Prepare(); !status.Ok())
        return base::Status::Fail(Failure(status.Error()));
    // The piece that completed the head may already hold the start of the zstd frame, which must
    // reach the applier before the next piece. With a head of 38 bytes and 50 gathered, 12 are
    // passed on.
    std::vector<std::uint8_t> rest(_headBytes.begin() + static_cast<std::ptrdiff_t>(length),
                                   _headBytes.end());
    _headBytes = {};
    auto fed = _applier->Feed(std::as_bytes(std::span(rest)));
    return fed.Ok() ? fed : base::Status::Fail(Failure(fed.Error()));
}

// Runs once per patch, when _head is complete. It leaves _table and _newPlainSize for Encode, the
// old image on disk, and the applier ready for the zstd frame.
base::Status PlainPatchSink::Prepare() {
    std::uint64_t header = _head.NewHeader.size();
    // Keeps the subtraction below from wrapping.
    if (static_cast<std::uint64_t>(_size) < header)
        return base::Status::Fail(fmt::format("the patch's file header is longer than the file"));
    auto table = ReadBundleTable(_head.Table, static_cast<std::uint64_t>(_size) - header);
    if (!table.Ok())
        return base::Status::Fail(fmt::format("the patch's table: {}", table.Error()));
    _table = std::move(table.Value());
    _newPlainSize = 0;
    for (const auto& item : _table.Items)
        _newPlainSize += item.Entry.Size;
    // Encode uses these numbers as indexes without checking them again. The entry is tested first,
    // since the other two tests look it up.
    for (const auto& frame : _head.Reused)
        if (frame.Entry >= _table.Items.size() || !_table.Items[frame.Entry].Zstd ||
            frame.Frame >= _head.Codec.FrameCount(_table.Items[frame.Entry].Entry.Size))
            return base::Status::Fail(
                fmt::format("the patch reuses frame {} of entry {}, which the new bundle "
                            "does not have",
                            frame.Frame, frame.Entry));

    // The old bundle's plain entries, one after another: the patch's prefix.
    OpenFile old(::open(_patch.oldFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (old.Get() < 0 || ::fstat(old.Get(), &info) != 0)
        return Errno(fmt::format("cannot open {}", _patch.oldFile.string()));
    // Offsets in a bundle's table count from the bundle's start, not the file's: a file of 1,000
    // bytes with a skip of 100 holds a bundle of 900, and each read adds the skip back.
    auto oldSize = static_cast<std::uint64_t>(info.st_size);
    if (oldSize < _head.OldSkip)
        return base::Status::Fail(fmt::format("{} is shorter than its header", _patch.oldFile.string()));
    auto oldTable = ReadOldTable(old.Get(), _head, oldSize - _head.OldSkip, _patch.oldFile);
    if (!oldTable.Ok())
        return base::Status::Fail(fmt::format("the old file {} is not a bundle this launcher reads ({})",
                                              _patch.oldFile.string(), oldTable.Error()));
    std::uint64_t oldPlainSize = 0;
    for (const auto& item : oldTable->Items)
        oldPlainSize += item.Entry.Size;
    if (!download::PatchLimits::CanPatch(oldPlainSize, _newPlainSize))
        return base::Status::Fail(fmt::format(
            "bundles of {} and {} plain bytes are beyond what a patch covers", oldPlainSize, _newPlainSize));
    OpenFile image(CreateFile(_oldImagePath));
    if (image.Get() < 0)
        return Errno(fmt::format("cannot create {}", _oldImagePath.string()));
    // Gives the file its size and its disk blocks before it is mapped. On a full disk this returns
    // an error, where a write through the mapping would end the process with a signal.
    // posix_fallocate returns the error and does not set errno, hence no Errno here.
    if (int error = ::posix_fallocate(image.Get(), 0, static_cast<off_t>(oldPlainSize)); error != 0)
        return base::Status::Fail(fmt::format("cannot reserve {} bytes for the old bundle's plain bytes: {}",
                                              oldPlainSize, std::strerror(error)));
    Mapping plain(image.Get(), oldPlainSize, true);
    if (!plain.Ok())
        return Errno("cannot map the old bundle's plain bytes");
    std::uint64_t at = 0;
    std::vector<std::uint8_t> stored;
    // Entries lie in table order without gaps, as the patch was made against them: plain sizes of
    // 100 and 50 put the second at 100. The image is as long as their sum, so each piece fits.
    for (const auto& item : oldTable->Items) {
        std::span<std::uint8_t> into = plain.Bytes().subspan(at, item.Entry.Size);
        at += item.Entry.Size;
        if (!item.Zstd) {
            if (auto status = ReadAt(old.Get(), _head.OldSkip + item.StoredOffset, into, _patch.oldFile);
                !status.Ok())
                return status;
            Xor(into, _head.OldXor);
        } else {
            // The XOR lies over the compressed bytes, so it comes off before decompressing.
            stored.resize(item.StoredSize);
            if (auto status = ReadAt(old.Get(), _head.OldSkip + item.StoredOffset, stored, _patch.oldFile);
                !status.Ok())
                return status;
            Xor(stored, _head.OldXor);
            if (auto status = DecompressEntry(stored, into); !status.Ok())
                return base::Status::Fail(fmt::format("the old file {}: entry \"{}\": {}",
                                                      _patch.oldFile.string(), item.Entry.Location,
                                                      status.Error()));
        }
        // Unmaps the pages after each entry, so the process does not come to hold the whole image.
        plain.Drop();
    }
    stored = {};

    // Kept in a member, unlike the old image's descriptor, because Encode maps this file after the
    // applier is done.
    _imageFd = CreateFile(_newImagePath);
    if (_imageFd < 0)
        return Errno(fmt::format("cannot create {}", _newImagePath.string()));
    // The plain bytes need no hash of their own: the patch's frame checksums them, and the file made of them
    // is checked whole.
    auto applier = download::PatchApplier::Open(_oldImagePath, _imageFd, _newPlainSize, false);
    if (!applier.Ok())
        return base::Status::Fail(applier.Error());
    // Set last: Feed takes a set _applier to mean that the head is dealt with.
    _applier = std::move(applier.Value());
    return {};
}

// Returns an empty text when the new file is complete and matches. The patch's length and hash
// come first, so a damaged download is told as such and not as a fault in applying or encoding it.
std::string PlainPatchSink::Check() {
    if (_received != _patch.size)
        return fmt::format("received {} of the patch's {} bytes", _received, _patch.size);
    if (std::string digest = _patchHash.FinishHex(); !download::SameDigest(digest, _patch.sha256))
        return fmt::format("the patch's SHA-256 {} does not match the expected {}", digest, _patch.sha256);
    // All listed bytes came, yet Feed never had a complete head.
    if (!_applier)
        return "the patch ends within its head";
    if (auto digest = _applier->Finish(); !digest.Ok())
        return Failure(digest.Error());
    _applier.reset();
    if (auto status = Encode(); !status.Ok())
        return Failure(status.Error());
    return {};
}

// Writes the file from front to back: the header, the table, then the entries in table order.
// Nothing is placed by offset, so each part must come out at exactly the size the build gave it.
base::Status PlainPatchSink::Encode() {
    Mapping plain(_imageFd, _newPlainSize, false);
    if (!plain.Ok())
        return Errno("cannot map the new bundle's plain bytes");
    OpenFile old(::open(_patch.oldFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (old.Get() < 0)
        return Errno(fmt::format("cannot open {}", _patch.oldFile.string()));
    download::Sha256 hash;
    std::uint64_t position = 0;
    std::vector<std::uint8_t> scratch;
    // Writes at `position` and moves it on. The size is checked before anything is written, so the
    // file never grows past _size. The hash takes the bytes after the XOR, as they are stored.
    auto write = [&](std::span<const std::uint8_t> bytes, std::uint8_t key) -> base::Status {
        if (position + bytes.size() > static_cast<std::uint64_t>(_size))
            return base::Status::Fail(
                fmt::format("encoding the bundle again makes more than its {} bytes", _size));
        // The bytes may belong to the read-only mapping, so the XOR is done on a copy.
        if (key != 0) {
            scratch.assign(bytes.begin(), bytes.end());
            Xor(scratch, key);
            bytes = scratch;
        }
        hash.Update(std::as_bytes(bytes));
        for (std::size_t done = 0; done < bytes.size();) {
            ssize_t now =
                ::pwrite(_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(position + done));
            if (now < 0)
                return Errno(fmt::format("cannot write {}", _temporaryPath.string()));
            done += static_cast<std::size_t>(now);
        }
        position += bytes.size();
        return {};
    };
    // The header lies outside the bundle and is written without the XOR; all that follows gets it.
    if (auto status = write(_head.NewHeader, 0); !status.Ok())
        return status;
    if (auto status = write(_head.Table, _head.NewXor); !status.Ok())
        return status;

    std::vector<const PlainPatchHead::ReusedFrame*> reused;
    std::uint64_t at = 0;
    for (std::size_t index = 0; index < _table.Items.size(); ++index) {
        const BundleTable::Item& item = _table.Items[index];
        std::span<const std::uint8_t> entry = plain.Bytes().subspan(at, item.Entry.Size);
        at += item.Entry.Size;
        if (!item.Zstd) {
            for (std::size_t done = 0; done < entry.size(); done += CopyBlock) {
                if (auto status =
                        write(entry.subspan(done, std::min(CopyBlock, entry.size() - done)), _head.NewXor);
                    !status.Ok())
                    return status;
                plain.Drop();
            }
            continue;
        }
        std::size_t count = _head.Codec.FrameCount(entry.size());
        // One place per frame of this entry: null means encode it, otherwise it points to where
        // the old file holds it.
        reused.assign(count, nullptr);
        for (const auto& frame : _head.Reused)
            if (frame.Entry == index)
                reused[frame.Frame] = &frame;
        std::uint64_t stored = 0;
        // 40 frames go in groups of 16, 16 and 8. Only one group's stored bytes are in memory at a
        // time.
        for (std::size_t first = 0; first < count; first += FramesAtOnce) {
            std::vector<std::vector<std::uint8_t>> frames(std::min(FramesAtOnce, count - first));
            // A default Status is a success, so frames that are encoded and not copied pass the
            // test below.
            std::vector<base::Status> copied(frames.size());
            try {
                // The calls may run at the same time: each writes only to its own place in
                // `frames` and `copied`, and the rest is only read. `write` must stay out of here,
                // as it moves the position and the hash.
                _forEach(frames.size(), [&](std::size_t i) {
                    if (const auto* from = reused[first + i]) {
                        frames[i].resize(from->Size);
                        copied[i] =
                            ReadAt(old.Get(), _head.OldSkip + from->OldOffset, frames[i], _patch.oldFile);
                        // The old file's XOR comes off here and the new one goes on in `write`;
                        // the two keys may differ.
                        Xor(frames[i], _head.OldXor);
                    } else {
                        frames[i] = EncodeFrame(_head.Codec.FrameOf(entry, first + i), _head.Codec);
                    }
                });
            } catch (const std::exception& error) {
                return base::Status::Fail(error.what());
            }
            // In frame order, whichever was ready first, since position and hash run from front to
            // back.
            for (std::size_t i = 0; i < frames.size(); ++i) {
                if (!copied[i].Ok())
                    return copied[i];
                stored += frames[i].size();
                // Stops before the frame that goes too far is written. With 1,000 bytes expected
                // and frames of 600 and 500, the second is dropped and the message below names
                // 1,100. This leaves only the inner loop; the same test after it ends the groups.
                if (stored > item.StoredSize)
                    break;
                if (auto status = write(frames[i], _head.NewXor); !status.Ok())
                    return status;
            }
            plain.Drop();
            if (stored > item.StoredSize)
                break;
        }
        // Told per entry, because a different size points to a different encoder. Frames of the
        // right size with other bytes are caught by the hash of the whole file.
        if (stored != item.StoredSize)
            return base::Status::Fail(fmt::format("encoding entry \"{}\" again makes {} bytes where the "
                                                  "build made {}: this launcher's zstd {} does "
                                                  "not encode as the build's did",
                                                  item.Entry.Location, stored, item.StoredSize,
                                                  EntryCodec::ZstdVersion()));
    }
    // `write` refuses anything beyond _size, so only a file that came out too short fails here.
    if (position != static_cast<std::uint64_t>(_size))
        return base::Status::Fail(
            fmt::format("encoding the bundle again makes {} bytes, the file has {}", position, _size));
    if (std::string digest = hash.FinishHex(); !download::SameDigest(digest, _sha256))
        return base::Status::Fail(
            fmt::format("the bundle encoded again has the SHA-256 {}, not the expected {}", digest, _sha256));
    return {};
}

// Adds OldFileFault's text on the old file and its expected SHA-256 to the error.
std::string PlainPatchSink::Failure(const std::string& error) const {
    return error + download::OldFileFault(_patch.oldFile, _patch.oldSha256);
}

PlainPatchSink::Outcome PlainPatchSink::Finish(const std::string& transferError, bool) {
    // The sink's own failure first: the transfer's ("the file cannot be written") only follows from it.
    std::string error = !_error.empty() ? _error : !transferError.empty() ? transferError : Check();
    // Closed before the rename, with _fd set to -1: Discard takes an open _fd as the sign that the
    // temporary file is still there to remove.
    if (error.empty()) {
        ::close(std::exchange(_fd, -1));
        if (std::rename(_temporaryPath.c_str(), _finalPath.c_str()) == 0) {
            // Removes the two images; the renamed file is left alone.
            Discard();
            return {true, {}, _size};
        }
        error = fmt::format("cannot move {} into place: {}", _temporaryPath.string(), std::strerror(errno));
    }
    Discard();
    return {false, error, 0};
}

// Keeps nothing of a partial transfer, whatever the arguments say, as a patch cannot be taken up
// in the middle.
PlainPatchSink::Outcome PlainPatchSink::Abandon(const std::string& transferError, bool, std::int64_t) {
    Discard();
    return {false, transferError, 0};
}

// Write does no further work once _error is set, so the first error is the one Finish reports.
void PlainPatchSink::Fail(std::string error) {
    _error = std::move(error);
    _broken.store(true, std::memory_order_relaxed);
}

// May be called in any state and more than once: closed descriptors are -1, and unlinking a
// missing image does no harm. The applier goes first, since it was given _imageFd.
void PlainPatchSink::Discard() {
    _applier.reset();
    if (_imageFd >= 0)
        ::close(std::exchange(_imageFd, -1));
    if (_fd >= 0) {
        ::close(std::exchange(_fd, -1));
        ::unlink(_temporaryPath.c_str());
    }
    ::unlink(_oldImagePath.c_str());
    ::unlink(_newImagePath.c_str());
}

// `file` must carry a patch, as the constructor takes its value.
std::unique_ptr<download::DownloadSink> MakePlainPatchSink(fs::path temporaryPath, fs::path finalPath,
                                                           const download::DownloadFile& file,
                                                           download::DiskForEach forEach) {
    return std::make_unique<PlainPatchSink>(std::move(temporaryPath), std::move(finalPath), file,
                                            std::move(forEach));
}

} // namespace zorvik::assets
