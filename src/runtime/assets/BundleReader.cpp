/*
 * Loads a whole bundle file into memory in its plain form. ReadBundleBytes checks the file's size
 * against the manifest, then ReadStored picks the way by the bundle's storage: straight from the
 * file, from an offset, through the service's stream, or as a block the service returns. The first
 * three go through ReadFrom, which may return fewer bytes than asked. What ReadStored throws comes
 * back as a failed result too.
 */
#include "runtime/assets/BundleReader.h"

#include <algorithm>
#include <exception>
#include <fmt/format.h>
#include <limits>

namespace zorvik::assets {

namespace {

using Bytes = base::Result<BundleBytes>;

// Reads until size bytes are there or the stream gives nothing more, and cuts the result to what
// came; with size 10 and chunk 4 it asks for 4, 4 and 2.
BundleBytes ReadFrom(FileStream& stream, std::uint64_t start, std::uint64_t size, std::size_t chunk) {
    BundleBytes bytes(size);
    stream.Seek(static_cast<std::int64_t>(start), SeekOrigin::Begin);
    std::span<std::uint8_t> all(bytes);
    std::uint64_t done = 0;
    while (done < size) {
        auto count = static_cast<std::int32_t>(std::min<std::uint64_t>(chunk, size - done));
        std::int32_t got = stream.Read(all.subspan(done, static_cast<std::size_t>(count)), 0, count);
        if (got <= 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

Bytes ReadStored(const BundleInfo& bundle, const std::filesystem::path& path,
                 IDecryptionServices* decryption) {
    DecryptFileInfo info{std::string(bundle.Name), path.string()};
    // Handled before the null check, because plain bundles need no service.
    if (bundle.Storage == BundleStorage::Plain) {
        FileStream file(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        return ReadFrom(file, 0, bundle.Size, FileStream::BufferSize);
    }
    if (!decryption)
        return Bytes::Fail(fmt::format("bundle {} is stored \"{}\" but the package has no decryption service",
                                       bundle.Name, StorageName(bundle.Storage)));
    switch (bundle.Storage) {
    case BundleStorage::Offset: {
        std::uint64_t offset = decryption->LoadFromFileOffset(info);
        // Past this check the unsigned subtraction below cannot wrap; an offset equal to the size
        // gives an empty bundle.
        if (offset > bundle.Size)
            return Bytes::Fail(
                fmt::format("bundle {}: data offset {} is past the end of the file", bundle.Name, offset));
        FileStream file(path, FileMode::Open, FileAccess::Read, FileShare::Read);
        return ReadFrom(file, offset, bundle.Size - offset, FileStream::BufferSize);
    }
    case BundleStorage::Stream: {
        std::uint32_t chunk = decryption->GetManagedReadBufferSize();
        std::unique_ptr<FileStream> stream = decryption->LoadFromStream(info);
        // A zero chunk would ask Read for no bytes and end the loop at once; one above the int32
        // range could turn negative in ReadFrom's cast.
        if (!stream || chunk == 0 ||
            chunk > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            return Bytes::Fail(fmt::format(
                "bundle {}: the decryption service gave no stream or no buffer size", bundle.Name));
        return ReadFrom(*stream, 0, bundle.Size, chunk);
    }
    case BundleStorage::Memory: {
        std::vector<std::uint8_t> plain = decryption->LoadFromMemory(info);
        return BundleBytes(plain.begin(), plain.end());
    }
    // Returned above; a storage value outside the enum ends at the same failure.
    case BundleStorage::Plain:
        break;
    }
    return Bytes::Fail("unreachable");
}

} // namespace

base::Result<BundleBytes> ReadBundleBytes(const BundleInfo& bundle, const std::filesystem::path& path,
                                          IDecryptionServices* decryption) {
    std::error_code error;
    std::uint64_t size = std::filesystem::file_size(path, error);
    if (error)
        return Bytes::Fail(
            fmt::format("bundle {}: cannot read {}: {}", bundle.Name, path.string(), error.message()));
    if (size != bundle.Size)
        return Bytes::Fail(fmt::format("bundle {}: {} has {} bytes, the manifest says {}", bundle.Name,
                                       path.filename().string(), size, bundle.Size));
    std::uint64_t expected = bundle.Size;
    try {
        auto bytes = ReadStored(bundle, path, decryption);
        // Only these two must yield exactly the file's size: an offset bundle comes out shorter by
        // its offset, and the service alone decides the length of a memory one.
        if (bytes.Ok() &&
            (bundle.Storage == BundleStorage::Plain || bundle.Storage == BundleStorage::Stream) &&
            bytes->size() != expected)
            return Bytes::Fail(
                fmt::format("bundle {}: read {} bytes of {}", bundle.Name, bytes->size(), expected));
        return bytes;
    } catch (const std::exception& failure) {
        return Bytes::Fail(fmt::format("bundle {}: {}", bundle.Name, failure.what()));
    } catch (...) {
        return Bytes::Fail(fmt::format("bundle {}: the decryption service failed", bundle.Name));
    }
}

} // namespace zorvik::assets
