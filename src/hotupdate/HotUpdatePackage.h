#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/GameObject.h"
#include "runtime/tasks/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvik {

// The asset package as the hot-update code uses it: raw files and object templates by location. A thin seam
// over the asset package manager's package, so that the loading order and the failure paths can be driven by
// a package that serves bytes from memory. Main thread only.
class HotUpdatePackage {
public:
    // A raw file being loaded.
    class RawFileHandle {
    public:
        virtual ~RawFileHandle() = default;
        [[nodiscard]] virtual bool IsDone() const = 0;
        [[nodiscard]] virtual bool Succeeded() const = 0;
        [[nodiscard]] virtual std::string Text() const = 0;
        // Absent when the file cannot be had.
        [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> Bytes() const = 0;
    };
    // An object template being loaded.
    class TemplateHandle {
    public:
        virtual ~TemplateHandle() = default;
        [[nodiscard]] virtual bool IsDone() const = 0;
        [[nodiscard]] virtual bool Succeeded() const = 0;
        // Creates one instance as a root of the active scene; null (with an error line) when it cannot.
        [[nodiscard]] virtual tasks::Task<engine::GameObject*> InstantiateAsync() = 0;
    };

    using Finder = std::function<HotUpdatePackage*(const std::string& name)>;

    virtual ~HotUpdatePackage() = default;

    [[nodiscard]] virtual std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::string& location) = 0;
    [[nodiscard]] virtual std::shared_ptr<TemplateHandle> LoadAssetAsync(const std::string& location) = 0;
    virtual void UnloadUnusedAssets() = 0;
    // Checks that `bytes` are the code module the package's signed release names at `location`; the SHA-256
    // of the bytes when they are.
    [[nodiscard]] virtual base::Result<std::string>
    CheckReleasedModule(const std::string& location, std::span<const std::uint8_t> bytes) const = 0;

    // The package of that name, or null. Looks in the asset package manager unless a finder was set.
    [[nodiscard]] static HotUpdatePackage* Find(const std::string& name);
    // Replaces where packages are looked up; an empty finder restores the asset package manager.
    static void SetFinder(Finder finder);
};

} // namespace zorvik
