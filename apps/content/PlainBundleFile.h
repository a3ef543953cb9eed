#pragma once

#include "runtime/assets/ContentSource.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace zorvik::content {

// A bundle file as stored, read as its plain bytes (its storage way undone) at any offset.
class PlainBundleFile {
public:
    // The error names the file.
    [[nodiscard]] static base::Result<std::unique_ptr<PlainBundleFile>>
    Open(const std::filesystem::path& file, assets::BundleStorage storage);
    ~PlainBundleFile();
    PlainBundleFile(const PlainBundleFile&) = delete;
    PlainBundleFile& operator=(const PlainBundleFile&) = delete;

    // The length of the plain bytes.
    [[nodiscard]] std::uint64_t Size() const { return _size; }
    // Fills `into` with the plain bytes from `offset`; fails past the end or when the file cannot be read.
    [[nodiscard]] base::Status Read(std::uint64_t offset, std::span<std::uint8_t> into) const;

private:
    PlainBundleFile(std::filesystem::path file, int fd, assets::BundleStorage storage, std::uint64_t skip,
                    std::uint64_t size)
        : _file(std::move(file)), _fd(fd), _storage(storage), _skip(skip), _size(size) {}

    std::filesystem::path _file;
    int _fd;
    assets::BundleStorage _storage;
    std::uint64_t _skip;
    std::uint64_t _size;
};

} // namespace zorvik::content
