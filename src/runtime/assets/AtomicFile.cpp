/*
 * Replaces a file by filling a temporary one and renaming it over the destination.
 * WriteFileAtomically has WriteTemporary create, fill, flush and close the file, and renames only
 * if all of that worked. System errors become a status through base::WriteFault.
 */
#include "runtime/assets/AtomicFile.h"

#include "runtime/base/WriteFault.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorvik::assets {

namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
base::Status Failed(std::string_view action, const std::filesystem::path& path, std::string_view folderKind) {
    return base::Status::Fail(base::WriteFault(errno, action, path, folderKind));
}

base::Status WriteAll(int fd, const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                      std::string_view folderKind) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked: if 6 of 10 go out, the next round starts at byte 6
    // with 4 left. Empty input writes nothing and succeeds.
    while (left > 0) {
        ssize_t put = ::write(fd, at, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return Failed("cannot write", path, folderKind);
        at += put;
        left -= static_cast<std::size_t>(put);
    }
    return {};
}

base::Status WriteTemporary(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            FlushPolicy flush, std::string_view folderKind) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Failed("cannot create", path, folderKind);
    base::Status status = WriteAll(fd, path, bytes, folderKind);
    if (status.Ok() && flush == FlushPolicy::Durable && ::fsync(fd) != 0)
        status = Failed("cannot write", path, folderKind);
    // Closes even after a failure, so the descriptor is not leaked, but an earlier error is the
    // one reported.
    if (::close(fd) != 0 && status.Ok())
        status = Failed("cannot write", path, folderKind);
    return status;
}

} // namespace

std::string TemporaryFileName(std::string_view name) {
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls: "a.bin" in process 812
    // gives a.bin.812.0.part first, then a.bin.812.1.part.
    return fmt::format("{}.{}.{}.part", name, ::getpid(), counter++);
}

base::Status WriteFileAtomically(const std::filesystem::path& destination,
                                 std::span<const std::uint8_t> bytes, FlushPolicy flush,
                                 const std::filesystem::path& temp, std::string_view folderKind) {
    base::Status status = WriteTemporary(temp, bytes, flush, folderKind);
    std::error_code error;
    if (status.Ok()) {
        std::filesystem::rename(temp, destination, error);
        if (error)
            status = base::Status::Fail(base::WriteFault(
                error.value(), fmt::format("cannot move {} to", temp.string()), destination, folderKind));
    }
    // The outcome of the removal is ignored, so the caller still sees the error that caused it.
    if (!status.Ok())
        std::filesystem::remove(temp, error);
    return status;
}

base::Status WriteFileAtomically(const std::filesystem::path& destination,
                                 std::span<const std::uint8_t> bytes, FlushPolicy flush) {
    return WriteFileAtomically(destination, bytes, flush,
                               destination.parent_path() /
                                   TemporaryFileName(destination.filename().string()));
}

} // namespace zorvik::assets
