/*
 * Loads one template from its bundle and keeps both until Release. Work fails, succeeds, or
 * returns with neither while the bundle is still being fetched; instantiation is handed to a
 * separate operation that AssetSystem runs.
 */
#include "runtime/assets/AssetHandle.h"

#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/InstantiateOperation.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/engine/GameObject.h"

#include <string_view>

namespace zorvik::assets {

// The package is held by plain pointer and must outlive the load.
AssetHandle::AssetHandle(ResourcePackage& package, std::string location)
    : _package(&package), _location(std::move(location)) {}

void AssetHandle::Work() {
    auto bundle = _package->LoadBundleOf(_location, AssetKind::Template);
    if (!bundle.Ok())
        return Fail(bundle.Error());
    if (!bundle.Value())
        return; // a damaged built-in file is being fetched
    const BundleArchive::Entry* entry = bundle.Value()->Find(_location);
    if (!entry || entry->Kind != AssetKind::Template)
        return Fail("template " + _location + " is not in its bundle");
    auto bytes = bundle.Value()->Bytes(*entry);
    auto parsed =
        engine::ParseTemplate(_location, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!parsed.Ok())
        return Fail("template " + _location + ": " + parsed.Error());
    // Set only after parsing succeeded, so AssetObject() stays null after a failed load.
    _bundle = std::move(bundle.Value());
    _template = std::make_shared<const engine::Template>(std::move(parsed.Value()));
    Succeed();
}

std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsync(engine::GameObject* parent) {
    auto operation = std::make_shared<InstantiateOperation>(_template, parent);
    AssetSystem::StartOperation(operation);
    return operation;
}

// Drops this handle's shares only; other holders of the shared pointers keep theirs alive.
void AssetHandle::Release() {
    _bundle.reset();
    _template.reset();
}

} // namespace zorvik::assets
