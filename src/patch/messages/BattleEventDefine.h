#pragma once

#include "runtime/engine/Math.h"
#include "runtime/kit/EventBus.h"

#include <cstdint>

namespace zorvik {

// Messages for the game's code; nothing in the launcher sends or receives them.
class BattleEventDefine {
public:
    class ScoreChange : public kit::IEventMessage {
    public:
        std::int32_t CurrentScores = 0;
        static void SendEventMessage(std::int32_t currentScores);
    };
    class GameOver : public kit::IEventMessage {
    public:
        static void SendEventMessage();
    };

    // The five events that happen at a place, facing a way.
    template <typename Self> class PlacedEvent : public kit::IEventMessage {
    public:
        engine::Vector3 Position;
        engine::Quaternion Rotation;
        static void SendEventMessage(engine::Vector3 position, engine::Quaternion rotation) {
            Self message;
            message.Position = position;
            message.Rotation = rotation;
            kit::EventBus::SendMessage(message);
        }
    };
    class EnemyDead : public PlacedEvent<EnemyDead> {};
    class PlayerDead : public PlacedEvent<PlayerDead> {};
    class AsteroidExplosion : public PlacedEvent<AsteroidExplosion> {};
    class EnemyFireBullet : public PlacedEvent<EnemyFireBullet> {};
    class PlayerFireBullet : public PlacedEvent<PlayerFireBullet> {};
};

} // namespace zorvik
