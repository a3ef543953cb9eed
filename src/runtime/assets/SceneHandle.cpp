/*
 * Loads one scene out of its bundle and, if asked, makes it the active one. Each Work step asks
 * the package for the bundle again until an archive comes back, then parses the scene's entry into
 * _scene. Activation follows in that same step or later through ActivateScene, and _activated
 * records that it succeeded.
 */
#include "runtime/assets/SceneHandle.h"

#include "runtime/assets/ResourcePackage.h"
#include "runtime/engine/Engine.h"

namespace zorvik::assets {

SceneHandle::SceneHandle(ResourcePackage* package, std::string location, bool activateOnLoad)
    : _package(package), _location(std::move(location)), _activateOnLoad(activateOnLoad) {}

std::shared_ptr<SceneHandle> SceneHandle::Refused(std::string location, std::string error) {
    auto handle = std::make_shared<SceneHandle>(nullptr, std::move(location), false);
    handle->Fail(std::move(error));
    return handle;
}

void SceneHandle::Work() {
    if (!_package)
        return Fail("no package to load " + _location + " from");
    auto bundle = _package->LoadBundleOf(_location, AssetKind::Scene);
    if (!bundle.Ok())
        return Fail(bundle.Error());
    if (!bundle.Value())
        return; // a damaged built-in file is being fetched
    const auto* entry = bundle.Value()->Find(_location);
    if (!entry || entry->Kind != AssetKind::Scene)
        return Fail("scene " + _location + " is not in its bundle");
    auto bytes = bundle.Value()->Bytes(*entry);
    auto parsed = engine::ParseScene(_location, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!parsed.Ok())
        return Fail("scene " + _location + ": " + parsed.Error());
    // Kept even when the activation below fails, so ActivateScene can still try it.
    _scene = std::move(parsed.Value());
    if (!_activateOnLoad)
        return Succeed();
    if (auto status = engine::Engine::Get().LoadScene(*_scene); !status.Ok())
        return Fail("scene " + _location + ": " + status.Error());
    _activated = true;
    Succeed();
}

bool SceneHandle::ActivateScene() {
    if (!_scene || _activated)
        return false;
    // A failed load leaves _activated false, so a later call tries again; after a success, further
    // calls return false.
    _activated = engine::Engine::Get().LoadScene(*_scene).Ok();
    return _activated;
}

} // namespace zorvik::assets
