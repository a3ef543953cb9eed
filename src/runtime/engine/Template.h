#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/Fields.h"
#include "runtime/engine/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine {

// The description of one object of a template or scene, as read from JSON.
struct ObjectDesc {
    struct ComponentDesc {
        std::string type;
        Fields fields;
    };
    std::string name;
    bool active = true;
    Vector3 position;
    std::vector<ComponentDesc> components;
    std::vector<ObjectDesc> children;
};

// A UI or object template: one root object tree. Format (version 1):
// {"format": 1, "root": {"name": "...", "active": true, "position": [x, y, z],
//   "components": [{"type": "Text", "fields": {"text": "..."}}], "children": [ ... ]}}
struct Template {
    std::string name;
    ObjectDesc root;
};

// A scene: its root objects. Format (version 1): {"format": 1, "objects": [ <object>, ... ]}
struct SceneDesc {
    std::string name;
    std::vector<ObjectDesc> objects;
};

inline constexpr int TemplateFormatVersion = 1;

// Both readers refuse malformed JSON, an unknown format version, a missing or mistyped member and a name
// with a slash or a control character, with an error text that says where.
[[nodiscard]] base::Result<Template> ParseTemplate(std::string_view name, std::string_view json);
[[nodiscard]] base::Result<SceneDesc> ParseScene(std::string_view name, std::string_view json);

} // namespace zorvik::engine
