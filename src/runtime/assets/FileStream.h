#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace zorvik::assets {

enum class FileMode { CreateNew, Create, Open, OpenOrCreate, Truncate, Append };
enum class FileAccess { Read, Write, ReadWrite };
// Sharing is advisory on this platform: it is accepted and not enforced.
enum class FileShare { None, Read, Write, ReadWrite };
enum class SeekOrigin { Begin, Current, End };

// What a file stream throws when the file cannot be opened, read or written.
class FileStreamError : public std::runtime_error {
public:
    explicit FileStreamError(const std::string& what) : std::runtime_error(what) {}
};

// The platform's file stream over one regular file. Reads go through a page-aligned buffer of its own
// (1 MiB), so small reads cost a copy rather than a system call; a read as large as the buffer goes straight
// into the caller's memory. Not thread-safe.
class FileStream {
public:
    static constexpr std::size_t BufferSize = std::size_t{1} << 20;

    // Read and write access (write only for Append), like the platform's two-argument open.
    FileStream(const std::filesystem::path& path, FileMode mode);
    FileStream(const std::filesystem::path& path, FileMode mode, FileAccess access, FileShare share);
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Reads at most `count` bytes at the position into array[offset...]; returns the number read, 0 at the
    // end. An offset or count outside `array` is a programming error (throws std::out_of_range).
    virtual std::int32_t Read(std::span<std::uint8_t> array, std::int32_t offset, std::int32_t count);
    void Write(std::span<const std::uint8_t> array, std::int32_t offset, std::int32_t count);

    std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
    [[nodiscard]] std::int64_t Position() const { return _position; }
    void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Begin); }
    [[nodiscard]] std::int64_t Length() const;
    [[nodiscard]] bool CanRead() const { return _access != FileAccess::Write; }
    [[nodiscard]] bool CanWrite() const { return _access != FileAccess::Read; }
    [[nodiscard]] const std::filesystem::path& Name() const { return _path; }
    void Close();

private:
    void RequireOpen() const;
    std::size_t Fill(std::uint8_t* destination, std::size_t count);

    std::filesystem::path _path;
    FileAccess _access;
    int _fd = -1;
    std::int64_t _position = 0;
    std::uint8_t* _buffer = nullptr;
    std::int64_t _bufferStart = 0;
    std::size_t _bufferLength = 0;
};

} // namespace zorvik::assets
