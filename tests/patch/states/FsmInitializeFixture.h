#pragma once

#include "boot/PatchManager.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmInitialize.h"
#include "patch/states/FsmUpdateVersion.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/kit/StateMachine.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <thread>

namespace zorvik::testing_support {

// A world with the asset system, PatchManager (for the run mode) and a machine holding FsmInitialize and
// the state it hands over to; a loopback server serves the test's content, since the next state talks to it.
class FsmInitializeFixture : public ::testing::Test {
public:
    FsmInitializeFixture() {
        assets::AssetSystem::SetCacheRoot(_cache.Path());
        assets::AssetSystem::SetStateRoot(_state.Path());
        assets::AssetSystem::Initialize();
        kit::SingletonManager::CreateSingleton<PatchManager>(0);
        _port = _server.bind_to_any_port("127.0.0.1");
        _serverThread = std::thread([this] { _server.listen_after_bind(); });
        // A stop before the accept loop runs would be lost and the join would never end.
        while (!_server.is_running())
            std::this_thread::yield();
        _savedHost = HttpHelper::HttpHost;
        _savedVersion = PublicData::Version;
        HttpHelper::HttpHost = fmt::format("127.0.0.1:{}", _port);
        _world.Engine().App().builtinFilesPath = _out / "builtin";
    }
    ~FsmInitializeFixture() override {
        _machine.reset();
        _server.stop();
        _serverThread.join();
        HttpHelper::HttpHost = _savedHost;
        PublicData::Version = _savedVersion;
    }

    // Builds the test content (every bundle built in) and serves its server layout.
    void BuildContent() {
        BuildTestContent(_folder / "source", _out, false);
        _server.set_mount_point("/", (_out / "server").string());
    }

    // Enters FsmInitialize in `mode` the way the flow does: first by Run, later by a state change.
    void Enter(assets::EPlayMode mode) {
        PatchManager::Instance()->SetPlayMode(mode);
        if (!_machine) {
            _machine =
                std::make_unique<kit::StateMachine>(static_cast<IPatchContext*>(PatchManager::Instance()));
            _machine->AddNode<FsmInitialize>();
            _machine->AddNode<FsmUpdateVersion>();
            _machine->Run<FsmInitialize>();
        } else {
            _machine->ChangeState<FsmInitialize>();
        }
    }

    // Steps frames until the initialization has ended one way or the other.
    void AwaitOutcome(const MessageRecorder& messages, std::size_t failuresBefore = 0) {
        for (int frame = 0; frame < 100; ++frame) {
            if (_machine->CurrentNodeName() != "FsmInitialize" ||
                messages.Count<PatchEventDefine::InitializeFailed>() > failuresBefore)
                return;
            _world.Step();
        }
        FAIL() << "the initialization did not end";
    }

    [[nodiscard]] static assets::ResourcePackage* Package() {
        return assets::AssetSystem::TryGetPackage(PublicData::PackageName);
    }

    World _world;
    TempFolder _folder;
    TempFolder _cache;
    TempFolder _state;
    std::filesystem::path _out = _folder / "out";
    std::unique_ptr<kit::StateMachine> _machine;
    httplib::Server _server;
    std::thread _serverThread;
    int _port = 0;
    std::string _savedHost;
    std::string _savedVersion;
};

} // namespace zorvik::testing_support
