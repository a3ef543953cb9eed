/*
 * Makes an instance of a template in one step, optionally under a parent. Whether a parent was
 * given is remembered apart from the handle, so a parent destroyed in the meantime fails the
 * operation instead of producing an instance without one.
 */
#include "runtime/assets/InstantiateOperation.h"

#include "runtime/engine/Engine.h"

namespace zorvik::assets {

InstantiateOperation::InstantiateOperation(std::shared_ptr<const engine::Template> source,
                                           engine::GameObject* parent)
    : _source(std::move(source)), _parent(parent), _hasParent(parent != nullptr) {}

void InstantiateOperation::Work() {
    if (!_source)
        return Fail("the template is not loaded");
    engine::GameObject* parent = _parent.Get();
    if (_hasParent && !parent)
        return Fail("the parent was destroyed before the instance was made");
    auto created = engine::Engine::Get().Instantiate(*_source, parent);
    if (!created.Ok())
        return Fail(created.Error());
    _result = created.Value();
    Succeed();
}

} // namespace zorvik::assets
