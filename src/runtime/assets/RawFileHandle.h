#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/BundleArchive.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::assets {

class ResourcePackage;

// The load of one raw file. Done when IsDone(); then Status() tells whether the file could be had.
class RawFileHandle : public AsyncOperationBase {
public:
    RawFileHandle(ResourcePackage& package, std::string location);

    [[nodiscard]] const std::string& Location() const { return _location; }
    // The file's text and bytes; nothing unless the load succeeded.
    [[nodiscard]] std::optional<std::string> GetRawFileText() const;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> GetRawFileData() const;
    // Lets go of the bundle, so UnloadUnusedAssets may drop it.
    void Release();

protected:
    void Work() override;

private:
    ResourcePackage* _package;
    std::string _location;
    std::shared_ptr<const BundleArchive> _bundle;
    const BundleArchive::Entry* _entry = nullptr;
};

} // namespace zorvik::assets
