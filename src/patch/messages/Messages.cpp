#include "patch/messages/BattleEventDefine.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/messages/SceneEventDefine.h"
#include "patch/messages/UserEventDefine.h"

namespace zorvik {

namespace {

// A new message object for every send; the listeners have run when this returns.
template <typename Message> void Send(Message message = {}) {
    kit::EventBus::SendMessage(message);
}

} // namespace

void PatchEventDefine::InitializeFailed::SendEventMessage() {
    // There is no argument to deduce the type from, so it is named explicitly and the default
    // argument builds the message.
    Send<InitializeFailed>();
}

// The text is taken by value and moved on, so a caller passing a temporary pays for no copy.
void PatchEventDefine::PatchStatesChange::SendEventMessage(std::string tips) {
    PatchStatesChange message;
    message.Tips = std::move(tips);
    Send(std::move(message));
}

void PatchEventDefine::FoundUpdateFiles::SendEventMessage(std::int32_t totalCount,
                                                          std::int64_t totalSizeBytes) {
    FoundUpdateFiles message;
    message.TotalCount = totalCount;
    message.TotalSizeBytes = totalSizeBytes;
    Send(std::move(message));
}

// Each total comes before its current value, and swapped arguments would still compile. A call
// with 12, 3, 9000, 2500 reports 3 of 12 files and 2500 of 9000 bytes.
void PatchEventDefine::DownloadProgressUpdate::SendEventMessage(std::int32_t totalDownloadCount,
                                                                std::int32_t currentDownloadCount,
                                                                std::int64_t totalDownloadSizeBytes,
                                                                std::int64_t currentDownloadSizeBytes) {
    DownloadProgressUpdate message;
    message.TotalDownloadCount = totalDownloadCount;
    message.CurrentDownloadCount = currentDownloadCount;
    message.TotalDownloadSizeBytes = totalDownloadSizeBytes;
    message.CurrentDownloadSizeBytes = currentDownloadSizeBytes;
    Send(std::move(message));
}

void PatchEventDefine::NeedVersionFoceUpdate::SendEventMessage() {
    Send<NeedVersionFoceUpdate>();
}
void PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage() {
    Send<PackageVersionUpdateFailed>();
}
void PatchEventDefine::PatchManifestUpdateFailed::SendEventMessage() {
    Send<PatchManifestUpdateFailed>();
}

void PatchEventDefine::WebFileDownloadFailed::SendEventMessage(std::string fileName, std::string error) {
    WebFileDownloadFailed message;
    message.FileName = std::move(fileName);
    message.Error = std::move(error);
    Send(std::move(message));
}

void UserEventDefine::UserTryInitialize::SendEventMessage() {
    Send<UserTryInitialize>();
}
void UserEventDefine::UserBeginDownloadWebFiles::SendEventMessage() {
    Send<UserBeginDownloadWebFiles>();
}
void UserEventDefine::UserTryUpdatePackageVersion::SendEventMessage() {
    Send<UserTryUpdatePackageVersion>();
}
void UserEventDefine::UserTryUpdatePatchManifest::SendEventMessage() {
    Send<UserTryUpdatePatchManifest>();
}
void UserEventDefine::UserTryDownloadWebFiles::SendEventMessage() {
    Send<UserTryDownloadWebFiles>();
}

void SceneEventDefine::ChangeToHomeScene::SendEventMessage() {
    // HotUpdateGameManager tells this message from ChangeToBattleScene by its exact type, so the
    // two must stay separate classes although both are empty.
    Send<ChangeToHomeScene>();
}
void SceneEventDefine::ChangeToBattleScene::SendEventMessage() {
    Send<ChangeToBattleScene>();
}

void BattleEventDefine::ScoreChange::SendEventMessage(std::int32_t currentScores) {
    ScoreChange message;
    message.CurrentScores = currentScores;
    Send(std::move(message));
}

void BattleEventDefine::GameOver::SendEventMessage() {
    Send<GameOver>();
}

} // namespace zorvik
