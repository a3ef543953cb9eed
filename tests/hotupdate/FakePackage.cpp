#include "FakePackage.h"

#include "runtime/assets/download/Sha256.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/modules/ReleasedModule.h"
#include "runtime/tasks/Scheduler.h"

#include <algorithm>

namespace zorvik::hotupdate_testing {

namespace {

// Done once the scheduler has counted `frames` more frames.
class Countdown {
public:
    // The due frame is fixed at construction: started at frame 10 with 1 frame to wait, it is done
    // from frame 11. Zero frames means done at once.
    explicit Countdown(int frames)
        : _due(tasks::Scheduler::Main().FrameCount() + static_cast<std::uint64_t>(frames)) {}
    [[nodiscard]] bool IsDone() const { return tasks::Scheduler::Main().FrameCount() >= _due; }

private:
    std::uint64_t _due;
};

// Found and bytes are kept apart so that a load can succeed and still deliver no bytes.
class FakeRawFile : public HotUpdatePackage::RawFileHandle {
public:
    FakeRawFile(int frames, bool found, std::optional<std::vector<std::uint8_t>> bytes)
        : _countdown(frames), _found(found), _bytes(std::move(bytes)) {}
    bool IsDone() const override { return _countdown.IsDone(); }
    bool Succeeded() const override { return IsDone() && _found; }
    std::string Text() const override {
        return _bytes ? std::string(_bytes->begin(), _bytes->end()) : std::string();
    }
    // Empty both before the load is done and for a file without bytes, so callers need IsDone to
    // tell these apart.
    std::optional<std::vector<std::uint8_t>> Bytes() const override {
        return IsDone() ? _bytes : std::nullopt;
    }

private:
    Countdown _countdown;
    bool _found;
    std::optional<std::vector<std::uint8_t>> _bytes;
};

class FakeTemplate : public HotUpdatePackage::TemplateHandle {
public:
    FakeTemplate(int frames, std::optional<engine::Template> source)
        : _countdown(frames), _source(std::move(source)) {}
    bool IsDone() const override { return _countdown.IsDone(); }
    bool Succeeded() const override { return IsDone() && _source.has_value(); }
    // Dereferences the template, so call it only after Succeeded returns true. A failed
    // instantiation is logged and gives null.
    tasks::Task<engine::GameObject*> InstantiateAsync() override {
        auto created = engine::Engine::Get().Instantiate(*_source);
        if (!created)
            base::Log::Error(created.Error());
        co_return created ? created.Value() : nullptr;
    }

private:
    Countdown _countdown;
    std::optional<engine::Template> _source;
};

} // namespace

FakePackage::FakePackage() {
    // The finder captures this object, so the destructor has to clear it before the pointer
    // dangles.
    HotUpdatePackage::SetFinder([this](const std::string& name) -> HotUpdatePackage* {
        return name == "DefaultPackage" ? this : nullptr;
    });
}

FakePackage::~FakePackage() {
    HotUpdatePackage::SetFinder({});
}

std::shared_ptr<HotUpdatePackage::RawFileHandle> FakePackage::LoadRawFileAsync(const std::string& location) {
    // Recorded before the lookup, so requests for unknown locations are listed too.
    _requests.push_back(location);
    auto file = _files.find(location);
    auto handle = file == _files.end() ? std::make_shared<FakeRawFile>(_frames, false, std::nullopt)
                                       : std::make_shared<FakeRawFile>(_frames, true, file->second);
    // Added before counting, so a new load counts itself: three loads started in one frame, each
    // lasting a frame, raise the peak to 3. Weak pointers leave out handles the caller has already
    // dropped.
    _rawFiles.push_back(handle);
    int inFlight = 0;
    for (const auto& issued : _rawFiles)
        if (auto live = issued.lock(); live && !live->IsDone())
            ++inFlight;
    _maxInFlight = std::max(_maxInFlight, inFlight);
    return handle;
}

std::shared_ptr<HotUpdatePackage::TemplateHandle> FakePackage::LoadAssetAsync(const std::string& location) {
    _requests.push_back(location);
    // An unknown name still gets a handle, which counts down and then reports failure.
    auto found = _templates.find(location);
    std::optional<engine::Template> source;
    if (found != _templates.end())
        source = found->second;
    return std::make_shared<FakeTemplate>(_frames, std::move(source));
}

// Stores only the hash and serves nothing, so a test can register bytes that differ from the file
// it adds.
void FakePackage::AddReleasedModule(const std::string& location, const Bytes& bytes) {
    _release.Modules[location] = assets::download::Sha256Hex(bytes);
}

base::Result<std::string> FakePackage::CheckReleasedModule(const std::string& location,
                                                           std::span<const std::uint8_t> bytes) const {
    // A null statement represents a package without a release; registered hashes are kept but not
    // consulted.
    return modules::CheckReleasedModule(_released ? &_release : nullptr, location, bytes);
}

} // namespace zorvik::hotupdate_testing
