#pragma once

#include "patch/states/IPatchContext.h"
#include "runtime/kit/EventBus.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/kit/StateMachine.h"

#include <any>
#include <memory>
#include <string>

namespace zorvik::engine {
class GameObject;
}

namespace zorvik {

// Owns the patch state machine: builds it with the thirteen patch states, ticks it every frame, turns the
// user's answers in the patch window into state changes and holds what several states share.
class PatchManager : public kit::SingletonInstance<PatchManager>,
                     public kit::ISingleton,
                     public IPatchContext {
public:
    PatchManager() = default;

    [[nodiscard]] assets::EPlayMode PlayMode() const override { return _playMode; }
    void SetPlayMode(assets::EPlayMode mode) { _playMode = mode; }
    [[nodiscard]] const std::string& PackageVersion() const override { return _packageVersion; }
    void SetPackageVersion(std::string version) override { _packageVersion = std::move(version); }
    [[nodiscard]] const std::shared_ptr<assets::ResourceDownloaderOperation>& Downloader() const override {
        return _downloader;
    }
    void SetDownloader(std::shared_ptr<assets::ResourceDownloaderOperation> downloader) override {
        _downloader = std::move(downloader);
    }
    [[nodiscard]] std::type_index CodeLoadingState() const override;
    // Not used by the launcher; stays empty.
    engine::GameObject* PatchWindow = nullptr;

    // Starts the patch flow once; a second call only warns.
    void Run(assets::EPlayMode playMode);
    void OnHandleEventMessage(const kit::IEventMessage& message);

    tasks::Task<> OnCreate(std::any createParam) override;
    tasks::Task<> OnUpdate() override;
    tasks::Task<> OnDestroy() override;

    [[nodiscard]] kit::StateMachine* Machine() const { return _machine.get(); }

private:
    assets::EPlayMode _playMode = assets::EPlayMode::EditorSimulateMode;
    std::string _packageVersion;
    std::shared_ptr<assets::ResourceDownloaderOperation> _downloader;
    bool _isRun = false;
    kit::EventGroup _eventGroup;
    std::unique_ptr<kit::StateMachine> _machine;
};

} // namespace zorvik
