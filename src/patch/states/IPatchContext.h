#pragma once

#include "runtime/assets/PlayMode.h"
#include "runtime/kit/StateMachine.h"

#include <memory>
#include <string>
#include <typeindex>

namespace zorvik::assets {
class ResourceDownloaderOperation;
}

namespace zorvik {

// What the patch states share, held by whoever runs their machine (the patch manager): the states reach it
// through their machine's owner, so they never depend on the code that starts the flow.
class IPatchContext {
public:
    virtual ~IPatchContext() = default;

    [[nodiscard]] virtual assets::EPlayMode PlayMode() const = 0;
    [[nodiscard]] virtual const std::string& PackageVersion() const = 0;
    virtual void SetPackageVersion(std::string version) = 0;
    [[nodiscard]] virtual const std::shared_ptr<assets::ResourceDownloaderOperation>& Downloader() const = 0;
    virtual void SetDownloader(std::shared_ptr<assets::ResourceDownloaderOperation> downloader) = 0;
    // The state that loads the game's code once its files are in place; it belongs to the layer above.
    [[nodiscard]] virtual std::type_index CodeLoadingState() const = 0;

    // A patch machine is made with its context as owner.
    [[nodiscard]] static IPatchContext& Of(const kit::StateMachine& machine) {
        return *static_cast<IPatchContext*>(machine.Owner());
    }
};

} // namespace zorvik
