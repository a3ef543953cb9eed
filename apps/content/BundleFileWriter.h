#pragma once

#include "runtime/assets/ContentSource.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace zorvik::content {

// A bundle file as written: its size and SHA-256 as stored.
struct StoredBundle {
    std::uint64_t Size = 0;
    std::string Sha256;
};

// Called as the source's bytes are read: how many more bytes, and whether an asset's file is done.
using BuildProgress = std::function<void(std::uint64_t bytes, bool fileDone)>;

// Writes one bundle of `source` into `file` as stored (its storage way applied), piece by piece: an
// uncompressed asset goes from its source file to the bundle in blocks, hashed on the way, so memory does not
// grow with the content. A compressed asset is compressed whole (one asset at a time) and the file is hashed
// once written. Templates and scenes are checked, modules signed (and held whole for it).
[[nodiscard]] base::Result<StoredBundle> WriteBundleFile(const assets::ContentSource& source,
                                                         const assets::ContentSource::Bundle& bundle,
                                                         const assets::ModuleSigner& signer,
                                                         const std::filesystem::path& file,
                                                         const BuildProgress& progress);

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
