/*
 * Turns a downloaded patch into a finished file. Begin opens a temporary file with a PatchApplier
 * writing into it, Write hashes the patch bytes and feeds them to the applier, and Finish verifies
 * both patch and result before the rename. The first failure stays in _error, which turns later
 * writes into no-ops and is what Finish reports unless the transfer itself failed.
 */
#include "runtime/assets/download/PatchSink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorvik::assets::download {

PatchSink::PatchSink(std::filesystem::path temporaryPath, std::filesystem::path finalPath,
                     const DownloadFile& file)
    : _temporaryPath(std::move(temporaryPath)), _finalPath(std::move(finalPath)), _size(file.size),
      _sha256(file.sha256), _patch(file.patch.value()) {}

PatchSink::~PatchSink() {
    Discard();
}

void PatchSink::Begin(std::int64_t) {
    Discard();
    _error.clear();
    _broken.store(false, std::memory_order_relaxed);
    _patchHash.Reset();
    _received = 0;
    std::error_code error;
    // The error is not looked at: if the folder is missing, the open below fails and reports it.
    std::filesystem::create_directories(_temporaryPath.parent_path(), error);
    _fd = ::open(_temporaryPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (_fd < 0)
        return Fail(fmt::format("cannot create {}: {}", _temporaryPath.string(), std::strerror(errno)));
    auto applier = PatchApplier::Open(_patch.oldFile, _fd, static_cast<std::uint64_t>(_size));
    if (!applier.Ok())
        return Fail(applier.Error());
    _applier = std::move(applier.Value());
}

void PatchSink::Write(std::span<const std::byte> bytes) {
    // After a failed Begin there may be no applier, so this also guards the call to Feed.
    if (!_error.empty())
        return;
    _patchHash.Update(bytes);
    _received += static_cast<std::int64_t>(bytes.size());
    if (auto status = _applier->Feed(bytes); !status.Ok())
        Fail(status.Error() + OldFileVerdict());
}

// Reads the whole old file again, so it is called only once something has failed.
std::string PatchSink::OldFileVerdict() const {
    return _patch.oldSha256.empty() ? std::string() : OldFileFault(_patch.oldFile, _patch.oldSha256);
}

std::string PatchSink::Check() {
    if (!_error.empty())
        return _error;
    // The patch's own size and hash come before the result: a patch cut short at 900 of 1000 bytes
    // is reported as that, without hashing the old file.
    if (_received != _patch.size)
        return fmt::format("received {} of the patch's {} bytes", _received, _patch.size);
    if (std::string digest = _patchHash.FinishHex(); !SameDigest(digest, _patch.sha256))
        return fmt::format("the patch's SHA-256 {} does not match the expected {}", digest, _patch.sha256);
    auto digest = _applier->Finish();
    if (!digest.Ok())
        return digest.Error() + OldFileVerdict();
    if (!SameDigest(digest.Value(), _sha256))
        return fmt::format("the patched file's SHA-256 {} does not match the expected {}{}", digest.Value(),
                           _sha256, OldFileVerdict());
    return {};
}

DownloadSink::Outcome PatchSink::Finish(const std::string& transferError, bool) {
    std::string error = transferError.empty() ? Check() : transferError;
    if (error.empty()) {
        // The mapping and descriptor go before the rename, and _fd at -1 keeps a later Discard
        // from unlinking.
        _applier.reset();
        ::close(std::exchange(_fd, -1));
        if (std::rename(_temporaryPath.c_str(), _finalPath.c_str()) == 0)
            return {true, {}, _size};
        error = fmt::format("cannot move {} into place: {}", _temporaryPath.string(), std::strerror(errno));
    }
    Discard();
    return {false, error, 0};
}

DownloadSink::Outcome PatchSink::Abandon(const std::string& transferError, bool, std::int64_t) {
    Discard();
    return {false, transferError, 0};
}

void PatchSink::Fail(std::string error) {
    _error = std::move(error);
    _broken.store(true, std::memory_order_relaxed);
}

// An open _fd means the temporary file is still this sink's to remove.
void PatchSink::Discard() {
    _applier.reset();
    if (_fd >= 0) {
        ::close(_fd);
        ::unlink(_temporaryPath.c_str());
    }
    _fd = -1;
}

} // namespace zorvik::assets::download
