#pragma once

#include "runtime/engine/Component.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvik::engine {

// Component types by name, so that templates and scenes can name them. The system's types register at start;
// a code module's types register when the module loads and unregister when it goes.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    static ComponentRegistry& Instance();

    // Registering a name twice replaces the earlier factory (a reloaded module brings its types anew).
    void Register(const std::string& typeName, Factory factory);
    template <typename T> void Register(const std::string& typeName) {
        Register(typeName, [] { return std::make_unique<T>(); });
    }
    void Unregister(const std::string& typeName);
    [[nodiscard]] bool Has(const std::string& typeName) const { return _factories.contains(typeName); }
    // A new component of that type, or null when the name is unknown.
    [[nodiscard]] std::unique_ptr<Component> Create(const std::string& typeName) const;
    [[nodiscard]] std::vector<std::string> Names() const;

private:
    std::map<std::string, Factory> _factories;
};

} // namespace zorvik::engine
