#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// Makes the manifest of the package version found by FsmUpdateVersion the package's active manifest; on
// failure warns, sends PatchEventDefine.PatchManifestUpdateFailed and waits for the user's retry.
class FsmUpdateManifest : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    // Updates the manifest and chooses the next step.
    tasks::Task<> UpdateManifest();
};

} // namespace zorvik
