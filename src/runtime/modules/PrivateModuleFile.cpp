#include "runtime/modules/PrivateModuleFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::modules {

namespace {

using Written = base::Result<PrivateModuleFile>;

std::string SystemError(std::string_view what, const std::filesystem::path& path) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

base::Status WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return base::Status::Fail(SystemError("write", path));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes the bytes to a new owner-only file with a unique name and takes every write permission away.
base::Result<std::filesystem::path> WriteReadOnly(const std::filesystem::path& folder,
                                                  std::span<const std::uint8_t> bytes) {
    std::string name = (folder / "module-XXXXXX.so").string();
    int fd = mkostemps(name.data(), 3, O_CLOEXEC);
    if (fd < 0)
        return base::Result<std::filesystem::path>::Fail(SystemError("create", name));
    ModuleFileDescriptor writing(fd);
    base::Status written = WriteAll(fd, bytes, name);
    if (written && fchmod(fd, S_IRUSR) != 0)
        written = base::Status::Fail(SystemError("make read-only", name));
    if (!written) {
        unlink(name.c_str());
        return base::Result<std::filesystem::path>::Fail(written.Error());
    }
    return std::filesystem::path(name);
}

// What the file must be for its descriptor to stand for the bytes written: a regular file that nobody may
// write, of the written size.
base::Status CheckOpened(int fd, const std::filesystem::path& path, std::size_t size) {
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return base::Status::Fail(SystemError("stat", path));
    if (!S_ISREG(status.st_mode) || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
        return base::Status::Fail(fmt::format("{} is not a read-only regular file", path.string()));
    if (static_cast<std::uintmax_t>(status.st_size) != size)
        return base::Status::Fail(fmt::format("{} does not hold the bytes written", path.string()));
    return {};
}

} // namespace

Written PrivateModuleFile::Write(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes) {
    std::error_code error;
    if (std::filesystem::create_directories(folder, error))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error)
        return Written::Fail(fmt::format("make {}: {}", folder.string(), error.message()));
    auto path = WriteReadOnly(folder, bytes);
    if (!path)
        return Written::Fail(path.Error());
    PrivateModuleFile file(path.Value(),
                           ModuleFileDescriptor(open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)));
    if (file._descriptor.Get() < 0)
        return Written::Fail(SystemError("open", file._path));
    if (auto opened = CheckOpened(file._descriptor.Get(), file._path, bytes.size()); !opened)
        return Written::Fail(opened.Error());
    return file;
}

PrivateModuleFile::PrivateModuleFile(PrivateModuleFile&& other) noexcept
    : _path(std::exchange(other._path, {})), _descriptor(std::move(other._descriptor)) {}

PrivateModuleFile::~PrivateModuleFile() {
    // The descriptor holds the file for a loaded module; its name is no longer needed.
    if (!_path.empty())
        unlink(_path.c_str());
}

} // namespace zorvik::modules
