#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// Asks the content server for the package version published now and records it in
// the patch context's package version; on failure warns, sends PatchEventDefine.PackageVersionUpdateFailed
// and waits for the user's retry.
class FsmUpdateVersion : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    // Queries the version and chooses the next step.
    tasks::Task<> GetStaticVersion();
};

} // namespace zorvik
