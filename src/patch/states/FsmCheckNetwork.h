#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// Lets the flow go on only when the device reports a network and the server's version file answers within
// 3 seconds; otherwise tells the user and waits for a retry.
class FsmCheckNetwork : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
};

} // namespace zorvik
