#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// The game-start machine's first state: brings up the object pool service and moves on at once.
class FsmInitGame : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    tasks::Task<> Prepare();
};

} // namespace zorvik
