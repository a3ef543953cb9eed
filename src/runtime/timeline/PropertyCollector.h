#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zorvik::engine {
class Object;
}

namespace zorvik::timeline {

// Collects the properties a timeline would change, so that a preview can save and restore them.
class PropertyCollector {
public:
    void AddProperty(const engine::Object* target, std::string property) {
        _properties.emplace_back(target, std::move(property));
    }
    [[nodiscard]] const std::vector<std::pair<const engine::Object*, std::string>>& Properties() const {
        return _properties;
    }

private:
    std::vector<std::pair<const engine::Object*, std::string>> _properties;
};

} // namespace zorvik::timeline
