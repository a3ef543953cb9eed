#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik::assets {
class AsyncOperationBase;
}

namespace zorvik {

// Has the package remove the cache files it no longer uses; passes on to FsmPatchDone when that has ended,
// however it ended.
class FsmClearCache : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    void Operation_Completed(assets::AsyncOperationBase& operation);
};

} // namespace zorvik
