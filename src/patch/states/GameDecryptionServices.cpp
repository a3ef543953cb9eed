#include "patch/states/BundleStream.h"
#include "patch/states/FsmInitialize.h"
#include "runtime/base/NotImplementedError.h"

namespace zorvik {

// The file info is ignored, so one offset applies to every bundle.
std::uint64_t FsmInitialize::GameDecryptionServices::LoadFromFileOffset(const assets::DecryptFileInfo&) {
    return 32;
}

std::vector<std::uint8_t>
FsmInitialize::GameDecryptionServices::LoadFromMemory(const assets::DecryptFileInfo&) {
    throw base::NotImplementedError("GameDecryptionServices.LoadFromMemory");
}

std::unique_ptr<assets::FileStream>
FsmInitialize::GameDecryptionServices::LoadFromStream(const assets::DecryptFileInfo& fileInfo) {
    // Each call opens the file anew, and the caller owns the stream.
    return std::make_unique<BundleStream>(fileInfo.FileLoadPath, assets::FileMode::Open);
}

std::uint32_t FsmInitialize::GameDecryptionServices::GetManagedReadBufferSize() {
    return 1024;
}

} // namespace zorvik
