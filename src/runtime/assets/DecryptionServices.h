#pragma once

#include "runtime/assets/FileStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zorvik::assets {

// The bundle a decryption service is asked about.
struct DecryptFileInfo {
    std::string BundleName;
    // The bundle file on disk (cache or built-in files).
    std::string FileLoadPath;
};

// Undoes the content build's protection of encrypted bundles. The package manager calls the operation that
// matches how the manifest says the bundle is stored; whatever it throws fails that load with its text.
// Handed to a package at initialization, which owns it from then on; called on the main thread.
class IDecryptionServices {
public:
    virtual ~IDecryptionServices() = default;
    // "offset" bundles: where the bundle's data begins in its file.
    virtual std::uint64_t LoadFromFileOffset(const DecryptFileInfo& fileInfo) = 0;
    // "memory" bundles: the plain bytes of the whole bundle.
    virtual std::vector<std::uint8_t> LoadFromMemory(const DecryptFileInfo& fileInfo) = 0;
    // "stream" bundles: a stream that yields the plain bytes; the package owns and closes it.
    virtual std::unique_ptr<FileStream> LoadFromStream(const DecryptFileInfo& fileInfo) = 0;
    // The size of the buffer through which a "stream" bundle is read.
    virtual std::uint32_t GetManagedReadBufferSize() = 0;
};

// Answers whether a file is among the app's built-in files (host mode). Owned by the package once handed
// over.
class IQueryServices {
public:
    virtual ~IQueryServices() = default;
    // `fileName` is relative to the manager's built-in folder: "<package>/<file>".
    virtual bool QueryBuiltinAssets(const std::string& fileName) = 0;
};

} // namespace zorvik::assets
