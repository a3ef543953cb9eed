#pragma once

#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zorvik::content {

// Copies a build's server layout (OUT/server) into the folder a static server or a mounted bucket serves, in
// the only order that is safe while clients and caches read it: every new immutable file (bundles, patches,
// manifests and their hashes, release statements) first, then the pointer files that name the new release,
// the deepest first. Each file is written under a temporary name beside its place and renamed, so a reader
// never sees half a file. An immutable file already there is skipped; one there with another size stops the
// publish before anything is written, as a cache may hold either.
class ContentPublisher {
public:
    enum class Action { Copy, Skip, Replace };
    struct Step {
        Action action;
        // Relative to both the build's server folder and the destination.
        std::filesystem::path path;
        std::uintmax_t size = 0;
        bool pointer = false;
    };

    // Plans the publish of `out` (a build's output folder) into `destination`; the error names the first
    // fault (no build there, a clash with an immutable file already published).
    [[nodiscard]] static base::Result<ContentPublisher> Plan(const std::filesystem::path& out,
                                                             const std::filesystem::path& destination);

    // The steps in the order Run takes them.
    [[nodiscard]] const std::vector<Step>& Steps() const { return _steps; }
    // Carries out the steps; `done` hears of each one after it. Stops at the first failure, which is named;
    // what was renamed into place by then is whole, and no temporary file stays.
    [[nodiscard]] base::Status Run(const std::function<void(const Step&)>& done = {}) const;

private:
    ContentPublisher(std::filesystem::path source, std::filesystem::path destination)
        : _source(std::move(source)), _destination(std::move(destination)) {}

    std::filesystem::path _source;
    std::filesystem::path _destination;
    std::vector<Step> _steps;
};

} // namespace zorvik::content
