/*
 * Maps names to JSON text in one process-wide instance and parses the text at each load, so
 * malformed JSON shows up on loading, not on registering.
 */
#include "runtime/engine/Resources.h"

#include <fmt/format.h>

namespace zorvik::engine {

Resources& Resources::Instance() {
    static Resources resources;
    return resources;
}

void Resources::Register(std::string name, std::string_view json) {
    // Only the view is kept, so the JSON text must outlive this object; registering a name again
    // replaces its text.
    _sources[std::move(name)] = json;
}

base::Result<Template> Resources::LoadTemplate(const std::string& name) const {
    auto it = _sources.find(name);
    if (it == _sources.end())
        return base::Result<Template>::Fail(fmt::format("no built-in resource named \"{}\"", name));
    return ParseTemplate(name, it->second);
}

} // namespace zorvik::engine
