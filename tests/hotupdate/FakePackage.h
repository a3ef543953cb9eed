#pragma once

#include "hotupdate/HotUpdatePackage.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/engine/Template.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::hotupdate_testing {

// A package that serves raw files and templates from memory, each load finishing `frames` frames after it
// was started, and records every request in order.
class FakePackage : public HotUpdatePackage {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Serves the package as "DefaultPackage" while it lives.
    FakePackage();
    ~FakePackage() override;

    // A location that is not added fails to load.
    void AddFile(const std::string& location, Bytes bytes) { _files[location] = std::move(bytes); }
    void AddText(const std::string& location, const std::string& text) {
        AddFile(location, {text.begin(), text.end()});
    }
    // A file whose load succeeds but gives no bytes.
    void AddFileWithoutBytes(const std::string& location) { _files[location] = std::nullopt; }
    void AddTemplate(engine::Template source) { _templates[source.name] = std::move(source); }
    // Names `bytes` as the module at `location` in the package's signed release.
    void AddReleasedModule(const std::string& location, const Bytes& bytes);
    // Whether the package has a signed release at all (it has one until this is called with false).
    void SetReleased(bool released) { _released = released; }
    void SetLoadFrames(int frames) { _frames = frames; }

    [[nodiscard]] const std::vector<std::string>& Requests() const { return _requests; }
    [[nodiscard]] int UnloadCount() const { return _unloads; }
    // The most raw-file loads that were under way at once.
    [[nodiscard]] int MaxInFlight() const { return _maxInFlight; }

    std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::string& location) override;
    std::shared_ptr<TemplateHandle> LoadAssetAsync(const std::string& location) override;
    void UnloadUnusedAssets() override { ++_unloads; }
    base::Result<std::string> CheckReleasedModule(const std::string& location,
                                                  std::span<const std::uint8_t> bytes) const override;

private:
    std::map<std::string, std::optional<Bytes>> _files;
    std::map<std::string, engine::Template> _templates;
    assets::trust::ReleaseStatement _release;
    bool _released = true;
    std::vector<std::string> _requests;
    std::vector<std::weak_ptr<RawFileHandle>> _rawFiles;
    int _maxInFlight = 0;
    int _frames = 1;
    int _unloads = 0;
};

} // namespace zorvik::hotupdate_testing
