#pragma once

#include "runtime/assets/DecryptionServices.h"

#include <memory>
#include <string>
#include <variant>

namespace zorvik::assets {

// Editor simulation: a manifest made by EditorSimulateModeHelper::SimulateBuild from the content sources.
struct EditorSimulateModeParameters {
    std::string SimulateManifestFilePath;
};

// Offline: only the app's built-in files.
struct OfflinePlayModeParameters {
    std::unique_ptr<IDecryptionServices> DecryptionServices;
};

// Host: the local cache over the built-in files, kept up to date from the remote roots.
struct HostPlayModeParameters {
    std::unique_ptr<IDecryptionServices> DecryptionServices;
    std::unique_ptr<IQueryServices> QueryServices;
    // The package's remote root: the address of the folder that holds its version file, manifests and
    // bundles.
    std::string DefaultHostServer;
    // Tried when the default fails.
    std::string FallbackHostServer;
};

using InitializeParameters =
    std::variant<EditorSimulateModeParameters, OfflinePlayModeParameters, HostPlayModeParameters>;

} // namespace zorvik::assets
