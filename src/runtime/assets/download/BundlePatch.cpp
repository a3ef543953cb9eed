#include "runtime/assets/download/BundlePatch.h"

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

namespace assets::download {

namespace {

// Files beyond zstd's default window are matched by long-distance matching, which finds the old file's
// runs wherever they are; below it the regular match finder already reaches all of the old file.
constexpr int DefaultWindowLog = 27;
constexpr int SmallPatchLevel = 19;
constexpr int LargePatchLevel = 9;
// What the process may hold of the two mapped files before it lets the kernel take the pages back.
constexpr std::uint64_t ResidentLimit = std::uint64_t{8} << 20;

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
                                    std::span<const std::uint8_t> newFile) {
    if (!PatchLimits::CanPatch(oldFile.size(), newFile.size()))
        throw std::invalid_argument("MakePatch: files out of the patch limits");
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!context)
        throw std::bad_alloc();
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> owned(context, &ZSTD_freeCCtx);
    int windowLog = WindowLogFor(oldFile.size() + newFile.size());
    bool large = windowLog > DefaultWindowLog;
    Check(
        ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, large ? LargePatchLevel : SmallPatchLevel));
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog));
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, large ? 1 : 0));
    Check(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1));
    Check(ZSTD_CCtx_refPrefix(context, oldFile.data(), oldFile.size()));
    std::vector<std::uint8_t> patch(ZSTD_compressBound(newFile.size()));
    std::size_t size = ZSTD_compress2(context, patch.data(), patch.size(), newFile.data(), newFile.size());
    Check(size);
    patch.resize(size);
    patch.shrink_to_fit();
    return patch;
}

base::Result<std::unique_ptr<PatchApplier>> PatchApplier::Open(const std::filesystem::path& oldFile,
                                                               int output, std::uint64_t newSize) {
    using Opened = base::Result<std::unique_ptr<PatchApplier>>;
    std::unique_ptr<PatchApplier> applier(new PatchApplier());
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
    // The old file's pages are all dropped: which ones the decoder touched is not known, and pages it needs
    // again come back from the page cache. The new file's are dropped up to the last whole page written.
    ::madvise(_old.data, _old.size, MADV_DONTNEED);
    std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (std::uint64_t whole = _produced / page * page; whole > 0)
        ::madvise(_new.data, whole, MADV_DONTNEED);
    _droppedAt = _produced;
}

base::Result<std::span<const std::uint8_t>> PatchApplier::Feed(std::span<const std::byte> patch) {
    using Made = base::Result<std::span<const std::uint8_t>>;
    if (_produced - _droppedAt >= ResidentLimit)
        DropResident();
    std::uint64_t before = _produced;
    ZSTD_inBuffer in{patch.data(), patch.size(), 0};
    ZSTD_outBuffer out{_new.data, _new.size, _produced};
    while (in.pos < in.size) {
        if (_ended)
            return Made::Fail("the patch goes on past its end");
        std::size_t code = ZSTD_decompressStream(_context, &out, &in);
        _produced = out.pos;
        if (ZSTD_isError(code))
            return Made::Fail(
                ZSTD_getErrorCode(code) == ZSTD_error_dstSize_tooSmall
                    ? fmt::format("the patch makes more than the {} bytes of the new file", _new.size)
                    : fmt::format("the patch is damaged ({})", ZSTD_getErrorName(code)));
        _ended = code == 0;
    }
    return std::span<const std::uint8_t>(_new.data + before, _produced - before);
}

base::Status PatchApplier::Finish() const {
    if (!_ended)
        return base::Status::Fail(
            fmt::format("the patch ends early, after {} of the new file's {} bytes", _produced, _new.size));
    if (_produced != _new.size)
        return base::Status::Fail(
            fmt::format("the patch makes {} bytes, the new file has {}", _produced, _new.size));
    return {};
}

} // namespace assets::download
