/*
 * Keeps one process-wide table from type name to factory, which Engine::Build asks for each
 * component that a template or scene names.
 */
#include "runtime/engine/ComponentRegistry.h"

namespace zorvik::engine {

ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Register(const std::string& typeName, Factory factory) {
    _factories[typeName] = std::move(factory);
}

void ComponentRegistry::Unregister(const std::string& typeName) {
    _factories.erase(typeName);
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& typeName) const {
    auto it = _factories.find(typeName);
    // Null for an unknown name lets Build report the type and object instead of throwing.
    return it == _factories.end() ? nullptr : it->second();
}

std::vector<std::string> ComponentRegistry::Names() const {
    // Comes out sorted by name, the order of the map.
    std::vector<std::string> names;
    for (const auto& [name, factory] : _factories)
        names.push_back(name);
    return names;
}

} // namespace zorvik::engine
