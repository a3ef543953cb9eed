#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// Counts the files the active manifest needs and the cache lacks; passes on when there are none, else asks
// the user through PatchEventDefine.FoundUpdateFiles and waits.
class FsmCreateDownloader : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    // Creates the downloader and decides between passing on and asking the user.
    tasks::Task<> CreateDownloader();
};

} // namespace zorvik
