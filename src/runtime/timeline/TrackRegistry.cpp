/*
 * Finds track factories by name in one registry shared by the process; each successful Create runs
 * the factory anew.
 */
#include "runtime/timeline/TrackRegistry.h"

namespace zorvik::timeline {

TrackRegistry& TrackRegistry::Instance() {
    static TrackRegistry registry;
    return registry;
}

std::unique_ptr<TrackAsset> TrackRegistry::Create(const std::string& typeName) const {
    auto it = _factories.find(typeName);
    return it == _factories.end() ? nullptr : it->second();
}

} // namespace zorvik::timeline
