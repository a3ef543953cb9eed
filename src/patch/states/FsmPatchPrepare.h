#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// Puts the patch window on screen and hands over to the network check at once.
class FsmPatchPrepare : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    tasks::Task<> OnExit() override;
};

} // namespace zorvik
