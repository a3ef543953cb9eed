#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// Reached when nothing had to be downloaded; passes on to FsmLoadHotUpdateDll at once.
class FsmDownloadOver : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
};

} // namespace zorvik
