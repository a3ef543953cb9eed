#pragma once

#include "patch/states/PatchStateNode.h"

namespace zorvik {

// Runs the downloader made by FsmCreateDownloader, its reports becoming patch messages; on success goes on
// to FsmLoadHotUpdateDll, on failure waits for the user's retry.
class FsmDownloadFiles : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;
    // Runs the download to its end and decides the next state.
    tasks::Task<> BeginDownload();
};

} // namespace zorvik
