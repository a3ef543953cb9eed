#pragma once

#include "runtime/kit/EventBus.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/kit/StateMachine.h"

#include <memory>

namespace zorvik {

// Starts the game once the patch flow has ended: its machine brings up the object pool service and creates
// the game's entry object, again on each return to the home scene. Created and run by the game's code; lives
// for the process.
class HotUpdateGameManager : public kit::SingletonInstance<HotUpdateGameManager>, public kit::ISingleton {
public:
    // Starts the game-start machine; a second call only warns.
    void Run();

    tasks::Task<> OnCreate(std::any createParam) override;
    tasks::Task<> OnUpdate() override;
    tasks::Task<> OnDestroy() override;

    // Null until Run.
    [[nodiscard]] kit::StateMachine* Machine() const { return _machine.get(); }

private:
    void OnHandleEventMessage(const kit::IEventMessage& message);

    bool _isRun = false;
    kit::EventGroup _eventGroup;
    std::unique_ptr<kit::StateMachine> _machine;
};

} // namespace zorvik
