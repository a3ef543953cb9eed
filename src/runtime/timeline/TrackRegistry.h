#pragma once

#include "runtime/timeline/TrackAsset.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zorvik::timeline {

// Track kinds by the name an authored timeline gives them.
class TrackRegistry {
public:
    using Factory = std::function<std::unique_ptr<TrackAsset>()>;

    static TrackRegistry& Instance();

    // Registering a name twice replaces the earlier kind.
    void Register(const std::string& typeName, Factory factory) { _factories[typeName] = std::move(factory); }
    template <typename T> void Register(const std::string& typeName) {
        Register(typeName, [] { return std::make_unique<T>(); });
    }
    // A new track of that kind, or null when the name is unknown.
    [[nodiscard]] std::unique_ptr<TrackAsset> Create(const std::string& typeName) const;

private:
    std::map<std::string, Factory> _factories;
};

} // namespace zorvik::timeline
