#include "patch/states/FsmCreateDownloader.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmDownloadOver.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/remote/PackageRemote.h"
#include "runtime/base/Log.h"

#include <fmt/format.h>

namespace zorvik {

namespace {
// These three are plain ints passed by position, so swapping two of them at the call would still
// compile.
constexpr int DownloadingMaxNumber = 10;
constexpr int FailedTryAgain = 3;
constexpr int TimeoutSeconds = 60;
} // namespace

tasks::Task<> FsmCreateDownloader::OnEnter() {
    PatchEventDefine::PatchStatesChange::SendEventMessage("创建补丁下载器！");
    co_await CreateDownloader();
}

tasks::Task<> FsmCreateDownloader::CreateDownloader() {
    assets::ResourcePackage* package = assets::AssetSystem::DefaultPackage();
    if (!package) {
        base::Log::Error("There is no default package to download for");
        co_return;
    }
    auto downloader =
        assets::CreateResourceDownloader(*package, DownloadingMaxNumber, FailedTryAgain, TimeoutSeconds);
    Context().SetDownloader(downloader);

    if (downloader->TotalDownloadCount() == 0) {
        base::Log::Info("Not found any download files !");
        _machine->ChangeState<FsmDownloadOver>();
    } else {
        base::Log::Info(
            fmt::format("Found total {} files that need download ！", downloader->TotalDownloadCount()));
        // The player may take a while to agree: the download's connections are ready by then.
        downloader->Preconnect();
        PatchEventDefine::FoundUpdateFiles::SendEventMessage(downloader->TotalDownloadCount(),
                                                             downloader->TotalDownloadBytes());
    }
    co_return;
}

} // namespace zorvik
