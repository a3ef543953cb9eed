#pragma once

#include "runtime/base/Result.h"
#include "runtime/modules/ModuleFileDescriptor.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace zorvik::modules {

// A code module's bytes in a file of the app's private storage, the way Android lets an app load code it
// downloaded: the file is written, made read-only (Android 14 refuses dynamically loaded code in a writable
// file), then opened once for reading; its bytes are checked through that descriptor and the loader maps the
// module from the same descriptor, so that a file put at the path later changes nothing. The file is removed
// when this goes; a loaded module keeps its descriptor.
class PrivateModuleFile {
public:
    // Writes `bytes` to a new file in `folder` (made, owner-only, when missing).
    [[nodiscard]] static base::Result<PrivateModuleFile> Write(const std::filesystem::path& folder,
                                                               std::span<const std::uint8_t> bytes);
    ~PrivateModuleFile();
    PrivateModuleFile(PrivateModuleFile&& other) noexcept;
    PrivateModuleFile& operator=(PrivateModuleFile&&) = delete;
    PrivateModuleFile(const PrivateModuleFile&) = delete;
    PrivateModuleFile& operator=(const PrivateModuleFile&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }
    [[nodiscard]] ModuleFileDescriptor& Descriptor() { return _descriptor; }

private:
    PrivateModuleFile(std::filesystem::path path, ModuleFileDescriptor descriptor)
        : _path(std::move(path)), _descriptor(std::move(descriptor)) {}

    std::filesystem::path _path;
    ModuleFileDescriptor _descriptor;
};

} // namespace zorvik::modules
