#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/remote/RemoteFetch.h"

#include <optional>
#include <string>

namespace zorvik::assets {

class ResourcePackage;

// Asks the package's remote root for the package version published now. On success PackageVersion() is the
// version text, trimmed, and known to be usable in a file name.
class UpdatePackageVersionOperation : public AsyncOperationBase {
public:
    UpdatePackageVersionOperation(ResourcePackage& package, bool appendTimeTicks, int timeoutSeconds);

    [[nodiscard]] const std::string& PackageVersion() const { return _packageVersion; }

protected:
    void Work() override;

private:
    ResourcePackage& _package;
    bool _appendTimeTicks;
    int _timeoutSeconds;
    std::optional<RemoteFetch> _fetch;
    std::string _packageVersion;
};

} // namespace zorvik::assets
