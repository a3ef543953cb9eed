#pragma once

#include "runtime/engine/Component.h"

namespace sample_game {

// Sits in "HomeScene": starts the game once the patch flow has loaded the scene, by creating the game start
// machine's manager and running it. On a later return to the scene the manager is already there and only
// warns that it runs.
class GameStart : public zorvik::engine::ComponentOf<GameStart> {
public:
    void Start() override;
};

} // namespace sample_game
