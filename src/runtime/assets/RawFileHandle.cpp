/*
 * Serves one raw file out of the bundle the package finds for it. Work ends in Succeed or Fail, or
 * leaves the load open while a repair runs; the getters then copy the bytes, so what they return
 * outlives Release.
 */
#include "runtime/assets/RawFileHandle.h"

#include "runtime/assets/ResourcePackage.h"

namespace zorvik::assets {

RawFileHandle::RawFileHandle(ResourcePackage& package, std::string location)
    : _package(&package), _location(std::move(location)) {}

void RawFileHandle::Work() {
    auto bundle = _package->LoadBundleOf(_location, AssetKind::RawFile);
    if (!bundle.Ok())
        return Fail(bundle.Error());
    if (!bundle.Value())
        return; // a damaged built-in file is being fetched
    _bundle = std::move(bundle.Value());
    _entry = _bundle->Find(_location);
    if (!_entry)
        return Fail("raw file " + _location + " is not in its bundle");
    Succeed();
}

std::optional<std::string> RawFileHandle::GetRawFileText() const {
    if (!_bundle || !_entry)
        return std::nullopt;
    auto bytes = _bundle->Bytes(*_entry);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<std::vector<std::uint8_t>> RawFileHandle::GetRawFileData() const {
    if (!_bundle || !_entry)
        return std::nullopt;
    auto bytes = _bundle->Bytes(*_entry);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The entry was found in that bundle, so the two go together; the getters answer nothing from then
// on.
void RawFileHandle::Release() {
    _bundle.reset();
    _entry = nullptr;
}

} // namespace zorvik::assets
