#include "hotupdate/HotUpdatePackage.h"

#include "runtime/assets/AssetHandle.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/assets/InstantiateOperation.h"
#include "runtime/assets/RawFileHandle.h"
#include "runtime/assets/ResourcePackage.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/base/Log.h"
#include "runtime/modules/ReleasedModule.h"

#include <map>

namespace zorvik {

namespace {

class AssetRawFile : public HotUpdatePackage::RawFileHandle {
public:
    explicit AssetRawFile(std::shared_ptr<assets::RawFileHandle> handle) : _handle(std::move(handle)) {}
    bool IsDone() const override { return _handle->IsDone(); }
    bool Succeeded() const override { return _handle->Status() == assets::EOperationStatus::Succeed; }
    // Text that cannot be had comes back as an empty string, so callers need Succeeded to tell a
    // failure from an empty file.
    std::string Text() const override { return _handle->GetRawFileText().value_or(std::string()); }
    std::optional<std::vector<std::uint8_t>> Bytes() const override { return _handle->GetRawFileData(); }

private:
    std::shared_ptr<assets::RawFileHandle> _handle;
};

class AssetTemplate : public HotUpdatePackage::TemplateHandle {
public:
    explicit AssetTemplate(std::shared_ptr<assets::AssetHandle> handle) : _handle(std::move(handle)) {}
    bool IsDone() const override { return _handle->IsDone(); }
    bool Succeeded() const override { return _handle->Status() == assets::EOperationStatus::Succeed; }
    tasks::Task<engine::GameObject*> InstantiateAsync() override {
        // The operation is kept in a local across the wait, because its status, error and result
        // are read after the coroutine resumes.
        auto operation = _handle->InstantiateAsync(nullptr);
        co_await *operation;
        if (operation->Status() != assets::EOperationStatus::Succeed)
            base::Log::Error(operation->Error());
        co_return operation->Result();
    }

private:
    std::shared_ptr<assets::AssetHandle> _handle;
};

// A package of the asset package manager.
class AssetPackage : public HotUpdatePackage {
public:
    explicit AssetPackage(assets::ResourcePackage& package) : _package(package) {}
    [[nodiscard]] bool Views(const assets::ResourcePackage& package) const { return &_package == &package; }
    std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::string& location) override {
        return std::make_shared<AssetRawFile>(_package.LoadRawFileAsync(location));
    }
    std::shared_ptr<TemplateHandle> LoadAssetAsync(const std::string& location) override {
        return std::make_shared<AssetTemplate>(_package.LoadAssetAsync(location));
    }
    void UnloadUnusedAssets() override { _package.UnloadUnusedAssets(); }
    // Both paths return the SHA-256 of the bytes, which the module loader uses to spot duplicates.
    // In editor simulation the hash comes back without any comparison.
    base::Result<std::string> CheckReleasedModule(const std::string& location,
                                                  std::span<const std::uint8_t> bytes) const override {
        // Editor simulation builds its content from the sources on the spot: no release exists to name it.
        if (_package.PlayMode() == assets::EPlayMode::EditorSimulateMode)
            return assets::download::Sha256Hex(bytes);
        return modules::CheckReleasedModule(_package.ActiveRelease(), location, bytes);
    }

private:
    assets::ResourcePackage& _package;
};

// One view per package name, made anew when the asset package manager has a new package of that name.
HotUpdatePackage* FindAssetPackage(const std::string& name) {
    static std::map<std::string, std::unique_ptr<AssetPackage>> views;
    assets::ResourcePackage* package = assets::AssetSystem::TryGetPackage(name);
    if (!package)
        return nullptr;
    // Indexing creates a null entry the first time a name is seen, which the test below then
    // fills.
    auto& view = views[name];
    // Replacing a view destroys the old one, so a pointer from an earlier Find must not be used
    // once the name has a new package.
    if (!view || !view->Views(*package))
        view = std::make_unique<AssetPackage>(*package);
    return view.get();
}

// A local static is built on first use, so SetFinder works even during static initialization. It
// starts empty, which selects the asset package manager.
HotUpdatePackage::Finder& CurrentFinder() {
    static HotUpdatePackage::Finder finder;
    return finder;
}

} // namespace

HotUpdatePackage* HotUpdatePackage::Find(const std::string& name) {
    return CurrentFinder() ? CurrentFinder()(name) : FindAssetPackage(name);
}

void HotUpdatePackage::SetFinder(Finder finder) {
    CurrentFinder() = std::move(finder);
}

} // namespace zorvik
