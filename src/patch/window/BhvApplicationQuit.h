#pragma once

#include "runtime/engine/Component.h"

namespace zorvik {

// Survives scene changes and shuts the asset package manager down when the app quits.
class BhvApplicationQuit : public engine::ComponentOf<BhvApplicationQuit> {
public:
    void Awake() override;
    void OnApplicationQuit() override;
};

} // namespace zorvik
