#pragma once

#include "runtime/assets/PlayMode.h"
#include "runtime/engine/Component.h"

namespace zorvik {

// The component the first scene creates first: it fixes the run mode and the frame pacing, brings up the
// framework services and starts the patch flow.
class Boot : public engine::ComponentOf<Boot> {
public:
    assets::EPlayMode PlayMode = assets::EPlayMode::EditorSimulateMode;

    void Deserialize(const engine::Fields& fields) override;
    void Awake() override;
    void Start() override;
};

} // namespace zorvik
