#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// The last state: loads "HomeScene" in place of the launcher's scene, releases unused assets and, a second of
// game time later, removes the patch window if it is still there. It stays current for good.
class FsmPatchDone : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    // Loads the home scene and tidies up.
    tasks::Task<> Prepare();
    // Whether Prepare has run to its end: the patch flow is complete.
    [[nodiscard]] bool IsPrepared() const { return _prepared; }

private:
    bool _prepared = false;
};

} // namespace zorvik
