#include "patch/states/FsmDownloadFiles.h"

#include "patch/messages/PatchEventDefine.h"
#include "runtime/assets/remote/ResourceDownloaderOperation.h"

namespace zorvik {

tasks::Task<> FsmDownloadFiles::OnEnter() {
    PatchEventDefine::PatchStatesChange::SendEventMessage("开始下载补丁文件！");
    co_await BeginDownload();
}

tasks::Task<> FsmDownloadFiles::BeginDownload() {
    // Held here too: a retry replaces the shared downloader while this one may still be finishing.
    std::shared_ptr<assets::ResourceDownloaderOperation> downloader = Context().Downloader();
    downloader->SetDownloadErrorCallback(&PatchEventDefine::WebFileDownloadFailed::SendEventMessage);
    downloader->SetDownloadProgressCallback(&PatchEventDefine::DownloadProgressUpdate::SendEventMessage);
    downloader->BeginDownload();
    co_await *downloader;

    if (downloader->Status() == assets::EOperationStatus::Succeed)
        _machine->ChangeState(Context().CodeLoadingState());
}

} // namespace zorvik
