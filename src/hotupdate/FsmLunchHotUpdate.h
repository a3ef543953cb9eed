#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// The game-start machine's last state: each entry loads the "HotUpdateLuncher" template and creates one
// more entry object that survives scene changes. Earlier entries' loads go on; nothing is cancelled.
class FsmLunchHotUpdate : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    tasks::Task<> Prepare();
};

} // namespace zorvik
