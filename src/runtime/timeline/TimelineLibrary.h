#pragma once

#include "runtime/base/Result.h"
#include "runtime/timeline/TimelineAsset.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace zorvik::timeline {

// The app's built-in timelines by name: JSON sources compiled into the program, read on first use.
class TimelineLibrary {
public:
    static TimelineLibrary& Instance();

    // `json` must outlive the library (a literal). Registering a name again replaces the source.
    void Register(std::string name, std::string_view json);
    // The timeline read from its source, the same shared asset on every call; an unknown name or a source
    // that does not read is an error text.
    [[nodiscard]] base::Result<std::shared_ptr<const TimelineAsset>> Load(const std::string& name);

private:
    struct Entry {
        std::string_view json;
        std::shared_ptr<const TimelineAsset> asset;
    };
    std::map<std::string, Entry, std::less<>> _entries;
};

} // namespace zorvik::timeline
