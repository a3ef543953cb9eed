#pragma once

#include "runtime/base/Result.h"

#include <string>
#include <string_view>

namespace zorvik::modules {

// An open descriptor of a file that holds a code module's bytes: the bytes are checked through it and the
// dynamic loader maps the module from it, so that what runs is what was checked, whatever happens to any path
// of the file meanwhile. Closed when it goes, unless a loaded module keeps it.
class ModuleFileDescriptor {
public:
    explicit ModuleFileDescriptor(int fd) : _fd(fd) {}
    ~ModuleFileDescriptor();
    ModuleFileDescriptor(ModuleFileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    ModuleFileDescriptor& operator=(ModuleFileDescriptor&& other) noexcept;
    ModuleFileDescriptor(const ModuleFileDescriptor&) = delete;
    ModuleFileDescriptor& operator=(const ModuleFileDescriptor&) = delete;

    [[nodiscard]] int Get() const { return _fd; }
    // Reads the whole file through the descriptor; fails unless its SHA-256 is `sha256` (hex), the hash the
    // signed release names.
    [[nodiscard]] base::Status Check(std::string_view sha256) const;
    // Hands the file to the dynamic loader with every symbol bound now: android_dlopen_ext with the
    // descriptor on Android, dlopen of /proc/self/fd/N elsewhere. `name` names the module in the loader's
    // errors. Keeps the descriptor open for good once the module is loaded: the loader knows a module by its
    // path, and a closed descriptor's number (so its /proc/self/fd path) would be handed out again, so that a
    // later module at the same path would be taken for this one.
    [[nodiscard]] base::Result<void*> Load(const std::string& name);

private:
    int _fd;
};

} // namespace zorvik::modules
