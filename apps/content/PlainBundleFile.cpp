/*
 * Opens a stored bundle file and hands out its bytes with the storage form undone. Open measures
 * the file once and fixes how many leading bytes to skip, and Read relies on both numbers for its
 * bounds and positions. Reads take their position as an argument, so they share no file cursor and
 * can come in any order.
 */
#include "PlainBundleFile.h"

#include "ContentLayout.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/BundleArchive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorvik::content {

namespace fs = std::filesystem;
using assets::BundleStorage;

base::Result<std::unique_ptr<PlainBundleFile>> PlainBundleFile::Open(const fs::path& file,
                                                                     BundleStorage storage) {
    using Opened = base::Result<std::unique_ptr<PlainBundleFile>>;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Opened::Fail(fmt::format("cannot read {}: {}", file.string(), std::strerror(errno)));
    // The cursor this moves is not used again, since pread brings its own position.
    off_t stored = ::lseek(fd, 0, SEEK_END);
    std::uint64_t skip = storage == BundleStorage::Offset ? OffsetHeaderSize : 0;
    if (stored < 0 || static_cast<std::uint64_t>(stored) < skip) {
        ::close(fd);
        return Opened::Fail(fmt::format("{}: shorter than its storage header", file.string()));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<PlainBundleFile>(
        new PlainBundleFile(file, fd, storage, skip, static_cast<std::uint64_t>(stored) - skip));
}

PlainBundleFile::~PlainBundleFile() {
    ::close(_fd);
}

base::Status PlainBundleFile::Read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Comparing with the room left cannot overflow as offset + into.size() could: with _size 100
    // and offset 90, 10 bytes pass and 11 fail.
    if (offset > _size || into.size() > _size - offset)
        return base::Status::Fail(fmt::format("{}: read past the end", _file.string()));
    for (std::size_t done = 0; done < into.size();) {
        ssize_t got =
            ::pread(_fd, into.data() + done, into.size() - done, static_cast<off_t>(_skip + offset + done));
        // A short read just goes round the loop again. Zero means the file ended before the size
        // Open saw, and sets no errno, hence the separate text.
        if (got <= 0)
            return base::Status::Fail(fmt::format("cannot read {}: {}", _file.string(),
                                                  got < 0 ? std::strerror(errno) : "it got shorter"));
        done += static_cast<std::size_t>(got);
    }
    // The same key value applies at each position, so a range decodes without the bytes before it.
    if (_storage == BundleStorage::Stream || _storage == BundleStorage::Memory)
        for (auto& byte : into)
            byte ^= zorvik::BundleKey;
    return {};
}

} // namespace zorvik::content
