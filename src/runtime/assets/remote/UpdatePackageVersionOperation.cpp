#include "runtime/assets/remote/UpdatePackageVersionOperation.h"

#include "runtime/assets/AssetNames.h"
#include "runtime/assets/PackageFiles.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/trust/ReleaseTrust.h"
#include "runtime/assets/trust/SignedStatement.h"
#include "runtime/base/Text.h"

#include <chrono>
#include <fmt/format.h>

namespace zorvik::assets {

UpdatePackageVersionOperation::UpdatePackageVersionOperation(ResourcePackage& package, bool appendTimeTicks,
                                                             int timeoutSeconds)
    : _package(package), _appendTimeTicks(appendTimeTicks), _timeoutSeconds(timeoutSeconds) {}

void UpdatePackageVersionOperation::Work() {
    if (!_fetch) {
        if (_package.PlayMode() != EPlayMode::HostPlayMode) {
            // Without a content server the version is the one the package already works with.
            _packageVersion = _package.GetPackageVersion();
            return _packageVersion.empty() ? Fail("The package has no manifest yet") : Succeed();
        }
        // The ticks defeat caches between the app and the server, which must not serve an old version.
        std::string query;
        if (_appendTimeTicks)
            query = fmt::format("t={}", std::chrono::system_clock::now().time_since_epoch().count());
        _fetch.emplace(_package.DefaultHostServer(), _package.FallbackHostServer(),
                       PackageVersionFileName(_package.PackageName()), std::move(query),
                       RemoteFetch::Deadline::Starting(_timeoutSeconds));
        // The manifest update begins with the keys statement, which no version names: it travels beside
        // this query instead of a round trip after it.
        _package.Prefetched().Send(
            RemoteFetch::Url(_package.DefaultHostServer(), std::string(trust::KeysStatementFileName)),
            trust::StatementSizeLimit);
    }
    if (!_fetch->Poll())
        return;
    if (!_fetch->Ok())
        return Fail(_fetch->Error());
    std::string version = base::TrimmedText(_fetch->Body());
    if (auto valid = CheckFileName("package version", version); !valid)
        return Fail(valid.Error());
    _packageVersion = std::move(version);
    Succeed();
}

} // namespace zorvik::assets
