#include "runtime/modules/ModuleFileDescriptor.h"

#include "runtime/assets/download/Sha256.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fmt/format.h>
#include <unistd.h>
#if defined(__ANDROID__)
#include <android/dlext.h>
#endif

namespace zorvik::modules {

ModuleFileDescriptor::~ModuleFileDescriptor() {
    if (_fd >= 0)
        close(_fd);
}

ModuleFileDescriptor& ModuleFileDescriptor::operator=(ModuleFileDescriptor&& other) noexcept {
    if (this != &other) {
        if (_fd >= 0)
            close(_fd);
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

base::Status ModuleFileDescriptor::Check(std::string_view sha256) const {
    assets::download::Sha256 hash;
    std::array<std::byte, 1 << 16> block{};
    for (off_t offset = 0;;) {
        ssize_t got = pread(_fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return base::Status::Fail(fmt::format("read the module file: {}", std::strerror(errno)));
        if (got == 0)
            break;
        hash.Update(std::span(block.data(), static_cast<std::size_t>(got)));
        offset += got;
    }
    if (!assets::download::SameDigest(hash.FinishHex(), sha256))
        return base::Status::Fail("the module file does not hold the bytes the signed release names");
    return {};
}

base::Result<void*> ModuleFileDescriptor::Load([[maybe_unused]] const std::string& name) {
#if defined(__ANDROID__)
    android_dlextinfo info{};
    info.flags = ANDROID_DLEXT_USE_LIBRARY_FD;
    info.library_fd = _fd;
    void* handle = android_dlopen_ext(name.c_str(), RTLD_NOW | RTLD_LOCAL, &info);
#else
    std::string path = fmt::format("/proc/self/fd/{}", _fd);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!handle)
        return base::Result<void*>::Fail(fmt::format("dlopen: {}", dlerror()));
    _fd = -1;
    return handle;
}

} // namespace zorvik::modules
