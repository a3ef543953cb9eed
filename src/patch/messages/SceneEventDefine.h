#pragma once

#include "runtime/kit/EventBus.h"

namespace zorvik {

// Scene changes asked for by the game's code; the game start machine listens for them.
class SceneEventDefine {
public:
    class ChangeToHomeScene : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };
    class ChangeToBattleScene : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };
};

} // namespace zorvik
