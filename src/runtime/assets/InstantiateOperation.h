#pragma once

#include "runtime/assets/AsyncOperation.h"
#include "runtime/engine/GameObject.h"
#include "runtime/engine/Template.h"

#include <memory>

namespace zorvik::engine {
class GameObject;
}

namespace zorvik::assets {

// Creates one instance of a loaded template through the engine.
class InstantiateOperation : public AsyncOperationBase {
public:
    InstantiateOperation(std::shared_ptr<const engine::Template> source, engine::GameObject* parent);

    // The new object once succeeded; null before, after a failure, or once the object is destroyed.
    [[nodiscard]] engine::GameObject* Result() const { return _result.Get(); }

protected:
    void Work() override;

private:
    std::shared_ptr<const engine::Template> _source;
    engine::ObjectRef<engine::GameObject> _parent;
    bool _hasParent;
    engine::ObjectRef<engine::GameObject> _result;
};

} // namespace zorvik::assets
