#include "runtime/modules/SealedMemoryFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/memfd.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorvik::modules {

namespace {

std::string SystemError(std::string_view what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
}

int CreateMemoryFile(const char* name, unsigned flags, MemoryFileCall call) {
    if (call == MemoryFileCall::SystemCall)
        return static_cast<int>(syscall(__NR_memfd_create, name, flags));
#if defined(__ANDROID__) && __ANDROID_API__ < 30
    errno = ENOSYS;
    return -1;
#else
    return memfd_create(name, flags);
#endif
}

base::Status WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return base::Status::Fail(SystemError("write to memory file"));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

base::Result<ModuleFileDescriptor>
WriteSealedMemoryFile(std::string_view name, std::span<const std::uint8_t> bytes, MemoryFileCall call) {
    using Written = base::Result<ModuleFileDescriptor>;
    // The kernel limits the name to 249 bytes.
    std::string shown(name.substr(0, 200));
    ModuleFileDescriptor file(CreateMemoryFile(shown.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING, call));
    if (file.Get() < 0)
        return Written::Fail(SystemError("memfd_create"));
    if (auto status = WriteAll(file.Get(), bytes); !status)
        return Written::Fail(status.Error());
    if (fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return Written::Fail(SystemError("seal memory file"));
    return file;
}

} // namespace zorvik::modules
