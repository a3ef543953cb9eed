#include "runtime/assets/download/FileSink.h"

#include "runtime/base/WriteFault.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvik::assets::download {

namespace {

constexpr std::size_t kRehashBuffer = 1 << 20;

// False with errno set when not all of `bytes` could be written at `at`.
bool WriteAll(int fd, std::span<const std::byte> bytes, off_t at = 0) {
    const std::byte* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = pwrite(fd, data, left, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

FileSink::FileSink(std::filesystem::path temporaryPath, std::filesystem::path finalPath, std::int64_t size,
                   std::string sha256)
    : _temporaryPath(std::move(temporaryPath)), _finalPath(std::move(finalPath)), _size(size),
      _sha256(std::move(sha256)) {}

FileSink::~FileSink() {
    Close();
}

void FileSink::Begin(std::int64_t offset) {
    _error.clear();
    if (offset == 0) {
        _hash.Reset();
        _hashed = 0;
        Open(true);
    } else if (Open(false) && _hashed != offset) {
        HashPrefix(offset);
    }
}

void FileSink::Write(std::span<const std::byte> bytes) {
    if (!_error.empty())
        return;
    if (!WriteAll(_fd, bytes, _hashed))
        return Fail("cannot write");
    _hash.Update(bytes);
    _hashed += static_cast<std::int64_t>(bytes.size());
}

FileSink::Outcome FileSink::Finish(const std::string& transferError, bool keep) {
    Outcome outcome = Check(transferError, keep);
    // Cleared here rather than in Begin: the receiver of the next attempt may look before Begin has run.
    _broken.store(false, std::memory_order_relaxed);
    return outcome;
}

FileSink::Outcome FileSink::Abandon(const std::string& transferError, bool keep, std::int64_t kept) {
    if (!keep) {
        Discard();
        kept = 0;
    }
    return {false, transferError, kept};
}

FileSink::Outcome FileSink::Store(std::span<const std::byte> body) {
    if (static_cast<std::int64_t>(body.size()) != _size)
        return DownloadSink::Store(body);
    Sha256 hash;
    hash.Update(body);
    std::string digest = hash.FinishHex();
    if (!SameDigest(digest, _sha256)) {
        // As after a mismatch on the way through the temporary file: none of it is kept.
        Discard();
        return {false, fmt::format("SHA-256 {} does not match the expected {}", digest, _sha256), 0};
    }
    if (!LinkUnnamed(body))
        return DownloadSink::Store(body);
    _broken.store(false, std::memory_order_relaxed);
    return {true, {}, _size};
}

bool FileSink::LinkUnnamed(std::span<const std::byte> body) const {
    int fd = open(_finalPath.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool linked = WriteAll(fd, body);
    if (linked) {
        // Linking a descriptor itself needs a privilege; its name under /proc does not.
        std::string self = fmt::format("/proc/self/fd/{}", fd);
        linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, _finalPath.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    close(fd);
    return linked;
}

FileSink::Outcome FileSink::Check(const std::string& transferError, bool keep) {
    if (!_error.empty()) {
        // After a failed write nobody knows what the file holds.
        Discard();
        return {false, _error, 0};
    }
    if (!transferError.empty()) {
        if (!keep)
            Discard();
        Close();
        return {false, transferError, keep ? _hashed : 0};
    }
    if (_hashed != _size) {
        Close();
        return {false, fmt::format("received {} of {} bytes", _hashed, _size), _hashed};
    }
    if (std::string changed = ChangedOnDisk(); !changed.empty()) {
        // Someone else's file now, or ours with other bytes: neither may take the cache name, and what the
        // path names is not ours to remove.
        Close();
        _hash.Reset();
        _hashed = -1;
        return {false, changed, 0};
    }
    Close();
    std::string digest = _hash.FinishHex();
    _hashed = -1;
    if (!SameDigest(digest, _sha256)) {
        Discard();
        return {false, fmt::format("SHA-256 {} does not match the expected {}", digest, _sha256), 0};
    }
    if (std::rename(_temporaryPath.c_str(), _finalPath.c_str()) != 0) {
        Fail("cannot move into place");
        Discard();
        return {false, _error, 0};
    }
    return {true, {}, _size};
}

std::string FileSink::ChangedOnDisk() const {
    // The hash saw the bytes this sink wrote through its descriptor; they are the file's bytes only while the
    // path still names that file and nothing was written past them: a stray writer's bytes never pass for
    // checked ones.
    struct stat written {
    }, named{};
    if (fstat(_fd, &written) != 0 || lstat(_temporaryPath.c_str(), &named) != 0)
        return fmt::format("cannot check {}: {}", _temporaryPath.string(), std::strerror(errno));
    if (written.st_dev != named.st_dev || written.st_ino != named.st_ino)
        return fmt::format("{} was replaced while it was written", _temporaryPath.string());
    if (written.st_size != _size)
        return fmt::format("{} holds {} bytes, {} were written", _temporaryPath.string(), written.st_size,
                           _size);
    return {};
}

bool FileSink::Open(bool truncate) {
    Close();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
    _fd = open(_temporaryPath.c_str(), flags, 0644);
    if (_fd < 0) {
        Fail("cannot create");
        return false;
    }
    return true;
}

bool FileSink::HashPrefix(std::int64_t length) {
    _hash.Reset();
    _hashed = -1;
    int reader = open(_temporaryPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (reader < 0) {
        Fail("cannot read");
        return false;
    }
    std::vector<std::byte> buffer(kRehashBuffer);
    std::int64_t done = 0;
    while (done < length) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, kRehashBuffer));
        ssize_t got = pread(reader, buffer.data(), want, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        _hash.Update({buffer.data(), static_cast<std::size_t>(got)});
        done += got;
    }
    close(reader);
    if (done != length) {
        _error = fmt::format("cannot read {}: it holds fewer bytes than expected", _temporaryPath.string());
        _broken.store(true, std::memory_order_relaxed);
        return false;
    }
    // Anything past the prefix was written after the last byte a hash saw.
    if (ftruncate(_fd, length) != 0) {
        Fail("cannot truncate");
        return false;
    }
    _hashed = length;
    return true;
}

void FileSink::Fail(const char* action) {
    _error = base::WriteFault(errno, action, _temporaryPath, "cache folder");
    _broken.store(true, std::memory_order_relaxed);
}

void FileSink::Close() {
    if (_fd >= 0)
        close(_fd);
    _fd = -1;
}

void FileSink::Discard() {
    Close();
    unlink(_temporaryPath.c_str());
    _hash.Reset();
    _hashed = -1;
}

} // namespace zorvik::assets::download
