#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/Template.h"

#include <map>
#include <string>
#include <string_view>

namespace zorvik::engine {

// The app's built-in resources: templates compiled into the program, loaded by name.
class Resources {
public:
    static Resources& Instance();

    void Register(std::string name, std::string_view json);
    [[nodiscard]] base::Result<Template> LoadTemplate(const std::string& name) const;

private:
    std::map<std::string, std::string_view, std::less<>> _sources;
};

} // namespace zorvik::engine
