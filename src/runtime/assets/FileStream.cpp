/*
 * Reads and writes one regular file through a POSIX descriptor. The position lives in the object
 * and is passed to pread and pwrite, so the kernel's own file offset plays no part. Read serves
 * bytes from a window of the file held in memory and refills it when the position lies outside;
 * Write goes straight to the file and discards the window.
 */
#include "runtime/assets/FileStream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::assets {

namespace {

int OpenFlags(FileMode mode, FileAccess access) {
    // O_CLOEXEC keeps the descriptor from leaking into programs the process starts.
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        flags |= O_RDONLY;
        break;
    case FileAccess::Write:
        flags |= O_WRONLY;
        break;
    case FileAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    // CreateNew fails when the file exists, Open and Truncate when it does not; OpenOrCreate keeps
    // the contents it finds.
    switch (mode) {
    case FileMode::CreateNew:
        return flags | O_CREAT | O_EXCL;
    case FileMode::Create:
        return flags | O_CREAT | O_TRUNC;
    case FileMode::Open:
        return flags;
    case FileMode::OpenOrCreate:
        return flags | O_CREAT;
    case FileMode::Truncate:
        return flags | O_TRUNC;
    case FileMode::Append:
        return flags | O_CREAT | O_APPEND;
    }
    return flags;
}

void CheckRange(std::size_t size, std::int32_t offset, std::int32_t count) {
    // The signs are tested before the casts, which would turn a negative value into a huge one.
    // For an array of 10, offset 4 with count 6 passes and count 7 throws.
    if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > size)
        throw std::out_of_range(
            fmt::format("FileStream: offset {} and count {} outside an array of {}", offset, count, size));
}

} // namespace

FileStream::FileStream(const std::filesystem::path& path, FileMode mode)
    : FileStream(path, mode, mode == FileMode::Append ? FileAccess::Write : FileAccess::ReadWrite,
                 FileShare::Read) {}

FileStream::FileStream(const std::filesystem::path& path, FileMode mode, FileAccess access, FileShare)
    : _path(path), _access(access) {
    _fd = ::open(path.c_str(), OpenFlags(mode, access), 0644);
    if (_fd < 0)
        throw FileStreamError(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    struct stat info {};
    // Closed by hand because the destructor does not run when a constructor throws.
    if (::fstat(_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(_fd);
        throw FileStreamError(fmt::format("cannot open {}: not a regular file", path.string()));
    }
}

FileStream::~FileStream() {
    Close();
}

// May be called repeatedly: the descriptor is then -1 and free accepts null.
void FileStream::Close() {
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    std::free(_buffer);
    _buffer = nullptr;
    _bufferLength = 0;
}

void FileStream::RequireOpen() const {
    if (_fd < 0)
        throw FileStreamError(fmt::format("{} is closed", _path.string()));
}

// Reads at the position without moving it; the caller advances it. May return fewer bytes than
// asked, and 0 at the end of the file.
std::size_t FileStream::Fill(std::uint8_t* destination, std::size_t count) {
    for (;;) {
        ssize_t got = ::pread(_fd, destination, count, _position);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw FileStreamError(fmt::format("cannot read {}: {}", _path.string(), std::strerror(errno)));
    }
}

// One call makes at most one successful system read and may return less than asked before the end:
// with 100 bytes left in the window, a request for 300 yields 100. Callers that need an exact
// count must loop.
std::int32_t FileStream::Read(std::span<std::uint8_t> array, std::int32_t offset, std::int32_t count) {
    CheckRange(array.size(), offset, count);
    RequireOpen();
    if (!CanRead())
        throw FileStreamError(fmt::format("{} is not open for reading", _path.string()));
    std::uint8_t* destination = array.data() + offset;
    auto wanted = static_cast<std::size_t>(count);
    // Seek leaves the window alone, so moving back inside it costs no system call.
    bool buffered = _bufferLength > 0 && _position >= _bufferStart &&
                    _position < _bufferStart + static_cast<std::int64_t>(_bufferLength);
    if (!buffered) {
        if (wanted >= BufferSize) {
            std::size_t got = Fill(destination, wanted);
            _position += static_cast<std::int64_t>(got);
            return static_cast<std::int32_t>(got);
        }
        // Allocated at the first small read, so streams that only write never hold one.
        // aligned_alloc wants a size that is a multiple of the alignment; 1 MiB is 256 times 4096.
        if (!_buffer) {
            _buffer = static_cast<std::uint8_t*>(std::aligned_alloc(4096, BufferSize));
            if (!_buffer)
                throw std::bad_alloc();
        }
        _bufferStart = _position;
        _bufferLength = Fill(_buffer, BufferSize);
        if (_bufferLength == 0)
            return 0;
    }
    // With a window of 1050 bytes from 0, position 1000 and 100 wanted, skip is 1000 and got is
    // 50.
    auto skip = static_cast<std::size_t>(_position - _bufferStart);
    std::size_t got = std::min(wanted, _bufferLength - skip);
    std::memcpy(destination, _buffer + skip, got);
    _position += static_cast<std::int64_t>(got);
    return static_cast<std::int32_t>(got);
}

void FileStream::Write(std::span<const std::uint8_t> array, std::int32_t offset, std::int32_t count) {
    CheckRange(array.size(), offset, count);
    RequireOpen();
    if (!CanWrite())
        throw FileStreamError(fmt::format("{} is not open for writing", _path.string()));
    // The window may cover the bytes about to change; keeping it would let a later read return the
    // old ones.
    _bufferLength = 0;
    const std::uint8_t* source = array.data() + offset;
    auto left = static_cast<std::size_t>(count);
    // pwrite may take only part of the data. The position moves with each part, so after an error
    // it counts what was written.
    while (left > 0) {
        ssize_t put = ::pwrite(_fd, source, left, _position);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw FileStreamError(fmt::format("cannot write {}: {}", _path.string(), std::strerror(errno)));
        source += put;
        left -= static_cast<std::size_t>(put);
        _position += put;
    }
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    RequireOpen();
    std::int64_t base = origin == SeekOrigin::Begin     ? 0
                        : origin == SeekOrigin::Current ? _position
                                                        : Length();
    // Checked before the assignment, so a refused seek keeps the old position. Going past the end
    // is allowed; a read there returns 0.
    if (base + offset < 0)
        throw FileStreamError(fmt::format("cannot seek before the start of {}", _path.string()));
    _position = base + offset;
    return _position;
}

std::int64_t FileStream::Length() const {
    RequireOpen();
    struct stat info {};
    if (::fstat(_fd, &info) != 0)
        throw FileStreamError(
            fmt::format("cannot read the length of {}: {}", _path.string(), std::strerror(errno)));
    return info.st_size;
}

} // namespace zorvik::assets
