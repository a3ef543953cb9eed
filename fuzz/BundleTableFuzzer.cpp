// A bundle's bytes (after decryption) come from the server or the cache: whatever parses must give every
// entry exactly the bytes its table says, inside the archive.
#include "FuzzSupport.h"
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/BundleArchive.h"

#include <cstdint>

namespace zorvik {

using fuzz_support::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = assets::BundleArchive::Parse(assets::BundleBytes(data, data + size));
    if (!archive)
        return 0;
    for (const auto& entry : archive.Value().Entries()) {
        Require(assets::CheckRelativePath("entry", entry.Location).Ok());
        Require(archive.Value().Find(entry.Location) == &entry);
        Require(archive.Value().Bytes(entry).size() == entry.Size);
    }
    return 0;
}

} // namespace zorvik
