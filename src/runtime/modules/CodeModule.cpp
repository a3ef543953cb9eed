#include "runtime/modules/CodeModule.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zorvik::modules {

namespace {

// Closes the memory file unless the loader took it. A loaded module's memory file stays open for good: the
// loader knows a module by its path, and a closed descriptor's number (so its /proc/self/fd path) would be
// handed out again, so that a later module at the same path would be taken for the earlier one.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0)
            close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int Get() const { return _fd; }
    void Keep() { _fd = -1; }

private:
    int _fd;
};

std::string SystemError(std::string_view what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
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

// The memory file's name shows only in /proc/<pid>/maps; the kernel limits it to 249 bytes.
std::string MemoryFileName(const std::string& name) {
    return name.substr(0, 200);
}

} // namespace

base::Result<std::shared_ptr<CodeModule>> CodeModule::Load(std::string name,
                                                           std::span<const std::uint8_t> bytes) {
    using Loaded = base::Result<std::shared_ptr<CodeModule>>;
    FileDescriptor file(memfd_create(MemoryFileName(name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.Get() < 0)
        return Loaded::Fail(SystemError("memfd_create"));
    if (auto status = WriteAll(file.Get(), bytes); !status)
        return Loaded::Fail(status.Error());
    // Sealed, the bytes the loader maps are exactly the bytes that were checked.
    if (fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return Loaded::Fail(SystemError("seal memory file"));
    std::string path = fmt::format("/proc/self/fd/{}", file.Get());
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return Loaded::Fail(fmt::format("dlopen: {}", dlerror()));
    file.Keep();
    return std::shared_ptr<CodeModule>(new CodeModule(std::move(name), handle));
}

base::Result<TypeList> CodeModule::GetTypes() {
    if (_types)
        return *_types;
    auto entry = reinterpret_cast<ModuleEntryPoint>(Symbol(ModuleEntryPointName));
    if (!entry)
        return base::Result<TypeList>::Fail(fmt::format("{} exports no {}", _name, ModuleEntryPointName));
    ModuleTypes types;
    entry(&types);
    _types = types.List();
    return *_types;
}

void* CodeModule::Symbol(const char* name) const {
    return dlsym(_handle, name);
}

} // namespace zorvik::modules
