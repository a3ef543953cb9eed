#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/engine/Template.h"

#include <memory>
#include <optional>
#include <string>

namespace zorvik::assets {

class ResourcePackage;

// The load of one scene in single mode. With activation on load, the scene replaces the active one when the
// load finishes; otherwise it waits for ActivateScene. Done when loaded (and activated, if asked).
class SceneHandle : public AsyncOperationBase {
public:
    // `package` may be null only for a refused load.
    SceneHandle(ResourcePackage* package, std::string location, bool activateOnLoad);
    // A handle that has already failed with `error`.
    [[nodiscard]] static std::shared_ptr<SceneHandle> Refused(std::string location, std::string error);

    [[nodiscard]] const std::string& Location() const { return _location; }
    // Replaces the active scene with a scene loaded without activation; false when there is none to activate.
    bool ActivateScene();
    [[nodiscard]] bool IsLoaded() const { return _scene.has_value(); }

protected:
    void Work() override;

private:
    ResourcePackage* _package;
    std::string _location;
    bool _activateOnLoad;
    std::optional<engine::SceneDesc> _scene;
    bool _activated = false;
};

} // namespace zorvik::assets
