#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/assets/BundleArchive.h"
#include "runtime/engine/Template.h"

#include <memory>
#include <string>

namespace zorvik::engine {
class GameObject;
}

namespace zorvik::assets {

class InstantiateOperation;
class ResourcePackage;

// The load of one object template. Done when IsDone(); then Status() tells whether it loaded.
class AssetHandle : public AsyncOperationBase {
public:
    AssetHandle(ResourcePackage& package, std::string location);

    [[nodiscard]] const std::string& Location() const { return _location; }
    // The loaded template, or null.
    [[nodiscard]] const engine::Template* AssetObject() const { return _template.get(); }
    // Creates one instance of the loaded template under `parent` (a root of the active scene when null) in
    // the manager's next step; fails when the template did not load.
    [[nodiscard]] std::shared_ptr<InstantiateOperation>
    InstantiateAsync(engine::GameObject* parent = nullptr);
    // Lets go of the bundle and the template.
    void Release();

protected:
    void Work() override;

private:
    ResourcePackage* _package;
    std::string _location;
    std::shared_ptr<const BundleArchive> _bundle;
    std::shared_ptr<const engine::Template> _template;
};

} // namespace zorvik::assets
