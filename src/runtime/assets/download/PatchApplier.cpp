#include "runtime/assets/download/PatchApplier.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>
#include <zstd_errors.h>

namespace zorvik::assets::download {

namespace {

// Files beyond zstd's default window are matched by long-distance matching, which finds the old file's
// runs wherever they are; below it the regular match finder already reaches all of the old file.
constexpr int DefaultWindowLog = 27;
constexpr int SmallPatchLevel = 19;
constexpr int LargePatchLevel = 9;
// Output made between two drops of what the process holds of the two mapped files: with both mappings
// marked random (below), a program that only applies a patch to make a 1 GiB file peaked at 39 MiB with a
// drop every MiB, 45 MiB every 2 MiB and 66 MiB every 8 MiB.
constexpr std::uint64_t ResidentLimit = std::uint64_t{1} << 20;
// Patch bytes decoded at once: a slice of a patch that mostly copies makes about one 128 KiB block.
constexpr std::size_t FeedSlice = 128;

int WindowLogFor(std::uint64_t bytes) {
    return std::max(ZSTD_WINDOWLOG_MIN, static_cast<int>(std::bit_width(bytes - 1)));
}

void Check(std::size_t code) {
    if (ZSTD_isError(code))
        throw std::runtime_error(fmt::format("zstd: {}", ZSTD_getErrorName(code)));
}

base::Status Errno(std::string_view what) {
    return base::Status::Fail(fmt::format("{}: {}", what, std::strerror(errno)));
}

} // namespace

std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> oldFile,
                                    std::span<const std::uint8_t> newFile,
                                    std::optional<PatchEffort> effort) {
    if (!PatchLimits::CanPatch(oldFile.size(), newFile.size()))
        throw std::invalid_argument("MakePatch: files out of the patch limits");
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!context)
        throw std::bad_alloc();
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> owned(context, &ZSTD_freeCCtx);
    int windowLog = WindowLogFor(oldFile.size() + newFile.size());
    bool large = windowLog > DefaultWindowLog;
    PatchEffort chosen = effort.value_or(PatchEffort{large ? LargePatchLevel : SmallPatchLevel, large});
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, chosen.Level));
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog));
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, chosen.LongDistance ? 1 : 0));
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1));
    Check(ZSTD_CCtx_refPrefix(context, oldFile.data(), oldFile.size()));
    // Room for the worst case, left untouched where the patch does not reach: for a 1 GiB file that is
    // 1 GiB of address space but only the patch's pages.
    std::size_t bound = ZSTD_compressBound(newFile.size());
    auto room = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    std::size_t size = ZSTD_compress2(context, room.get(), bound, newFile.data(), newFile.size());
    Check(size);
    return std::vector<std::uint8_t>(room.get(), room.get() + size);
}

std::string OldFileFault(const std::filesystem::path& oldFile, std::string_view from) {
    auto digest = Sha256HexOfFile(oldFile);
    if (!digest.Ok())
        return fmt::format("; the old file {} may be at fault: {}", oldFile.string(), digest.Error());
    if (SameDigest(*digest, from))
        return {};
    return fmt::format(
        "; the old file {} is damaged, not the patch: its SHA-256 is {}, the patch applies to {}",
        oldFile.string(), *digest, from);
}

base::Result<std::unique_ptr<PatchApplier>>
PatchApplier::Open(const std::filesystem::path& oldFile, int output, std::uint64_t newSize, bool hashing) {
    using Opened = base::Result<std::unique_ptr<PatchApplier>>;
    std::unique_ptr<PatchApplier> applier(new PatchApplier());
    applier->_hashing = hashing;
    int old = ::open(oldFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0)
        return Opened::Fail(Errno(fmt::format("cannot open {}", oldFile.string())).Error());
    struct stat info {};
    bool stated = ::fstat(old, &info) == 0;
    auto oldSize = static_cast<std::uint64_t>(stated ? info.st_size : 0);
    if (stated && PatchLimits::CanPatch(oldSize, newSize)) {
        void* mapped = ::mmap(nullptr, oldSize, PROT_READ, MAP_PRIVATE, old, 0);
        if (mapped != MAP_FAILED)
            applier->_old = {static_cast<std::uint8_t*>(mapped), oldSize};
    }
    ::close(old);
    if (!stated || !PatchLimits::CanPatch(oldSize, newSize))
        return Opened::Fail(
            fmt::format("{} ({} bytes) and a new file of {} bytes are beyond what a patch covers",
                        oldFile.filename().string(), oldSize, newSize));
    if (!applier->_old.data)
        return Opened::Fail(Errno(fmt::format("cannot map {}", oldFile.string())).Error());
    // Reserved for real, not only announced: a write through a mapping into a hole on a full disk would kill
    // the process instead of failing a call.
    if (int error = ::posix_fallocate(output, 0, static_cast<off_t>(newSize)); error != 0)
        return Opened::Fail(
            fmt::format("cannot reserve {} bytes for the patched file: {}", newSize, std::strerror(error)));
    void* mapped = ::mmap(nullptr, newSize, PROT_READ | PROT_WRITE, MAP_SHARED, output, 0);
    if (mapped == MAP_FAILED)
        return Opened::Fail(Errno("cannot map the patched file").Error());
    applier->_new = {static_cast<std::uint8_t*>(mapped), newSize};
    // Without it a fault maps the large page-cache folio around the byte asked for, megabytes at a time,
    // and the drops below cannot keep up.
    ::madvise(applier->_new.data, applier->_new.size, MADV_RANDOM);
    ::madvise(applier->_old.data, applier->_old.size, MADV_RANDOM);
    applier->_context = ZSTD_createDCtx();
    if (!applier->_context)
        throw std::bad_alloc();
    // The output is the decoder's window: with a stable output buffer it keeps no window of its own, so a
    // 2 GiB window costs no memory.
    Check(ZSTD_DCtx_setParameter(applier->_context, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX_64));
    Check(ZSTD_DCtx_setParameter(applier->_context, ZSTD_d_stableOutBuffer, 1));
    Check(ZSTD_DCtx_refPrefix(applier->_context, applier->_old.data, applier->_old.size));
    return applier;
}

PatchApplier::~PatchApplier() {
    ZSTD_freeDCtx(_context);
    if (_old.data)
        ::munmap(_old.data, _old.size);
    if (_new.data)
        ::munmap(_new.data, _new.size);
}

void PatchApplier::DropResident() {
    // All pages of both are dropped: which ones the decoder touched is not known, and the pages it needs
    // again come back from the page cache, written bytes included (the new file's mapping is shared).
    ::madvise(_old.data, _old.size, MADV_DONTNEED);
    ::madvise(_new.data, _new.size, MADV_DONTNEED);
    _droppedAt = _produced;
}

base::Status PatchApplier::Feed(std::span<const std::byte> patch) {
    // A slice at a time, so that the pages are dropped and the bytes hashed while they are still resident,
    // however much one call brings: a small patch can make a whole file from one piece of the download.
    for (std::size_t at = 0; at < patch.size(); at += FeedSlice) {
        if (_produced - _droppedAt >= ResidentLimit)
            DropResident();
        if (auto status = Decode(patch.subspan(at, std::min(FeedSlice, patch.size() - at))); !status.Ok())
            return status;
    }
    return {};
}

base::Status PatchApplier::Decode(std::span<const std::byte> slice) {
    std::uint64_t before = _produced;
    ZSTD_inBuffer in{slice.data(), slice.size(), 0};
    ZSTD_outBuffer out{_new.data, _new.size, _produced};
    while (in.pos < in.size) {
        if (_ended)
            return base::Status::Fail("the patch goes on past its end");
        std::size_t code = ZSTD_decompressStream(_context, &out, &in);
        _produced = out.pos;
        if (ZSTD_isError(code))
            return base::Status::Fail(
                ZSTD_getErrorCode(code) == ZSTD_error_dstSize_tooSmall
                    ? fmt::format("the patch makes more than the {} bytes of the new file", _new.size)
                    : fmt::format("the patch is damaged ({})", ZSTD_getErrorName(code)));
        _ended = code == 0;
    }
    if (_hashing)
        _hash.Update(std::as_bytes(std::span(_new.data + before, _produced - before)));
    return {};
}

base::Result<std::string> PatchApplier::Finish() {
    using Digest = base::Result<std::string>;
    if (!_ended)
        return Digest::Fail(
            fmt::format("the patch ends early, after {} of the new file's {} bytes", _produced, _new.size));
    if (_produced != _new.size)
        return Digest::Fail(
            fmt::format("the patch makes {} bytes, the new file has {}", _produced, _new.size));
    return _hashing ? _hash.FinishHex() : std::string();
}

} // namespace zorvik::assets::download
