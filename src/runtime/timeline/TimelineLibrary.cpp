/*
 * Maps names to JSON sources and parses a source when it is first loaded, keeping the asset for
 * later calls; a failed parse is not kept, so the next Load tries again.
 */
#include "runtime/timeline/TimelineLibrary.h"

#include <fmt/format.h>

namespace zorvik::timeline {

TimelineLibrary& TimelineLibrary::Instance() {
    static TimelineLibrary library;
    return library;
}

void TimelineLibrary::Register(std::string name, std::string_view json) {
    // Replacing the whole entry also drops the cached asset, so the next Load reads the new
    // source.
    _entries[std::move(name)] = {json, {}};
}

base::Result<std::shared_ptr<const TimelineAsset>> TimelineLibrary::Load(const std::string& name) {
    using Loaded = base::Result<std::shared_ptr<const TimelineAsset>>;
    auto it = _entries.find(name);
    if (it == _entries.end())
        return Loaded::Fail(fmt::format("no built-in timeline \"{}\"", name));
    if (!it->second.asset) {
        auto parsed = ParseTimeline(name, it->second.json);
        if (!parsed)
            return parsed;
        it->second.asset = parsed.Value();
    }
    return Loaded(it->second.asset);
}

} // namespace zorvik::timeline
