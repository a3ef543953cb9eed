#pragma once

#include "runtime/engine/Component.h"

namespace sample_game {

// The game's entry object behind "HotUpdateLuncher": the home screen with the resource and package versions
// the launcher brought the content to. Escape quits the app.
class HomeScreen : public zorvik::engine::ComponentOf<HomeScreen> {
public:
    void Awake() override;
    void Update() override;
};

} // namespace sample_game
