#pragma once

#include "runtime/assets/BundleCompression.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zorvik::content {

// A bundle file as written: its size and SHA-256 as stored.
struct StoredBundle {
    std::uint64_t Size = 0;
    std::string Sha256;
};

// Called as the source's bytes are read: how many more bytes, and whether an asset's file is done.
using BuildProgress = std::function<void(std::uint64_t bytes, bool fileDone)>;

// Writes one bundle of `source` into `file` as stored (its storage way applied), piece by piece: an
// uncompressed asset goes from its source file to the bundle in blocks, hashed on the way, so memory does not
// grow with the content. A compressed asset goes the same way as zstd frames, a batch of frames at a time,
// each batch compressed in parallel through `forEach`, and the file is hashed once written. Templates and
// scenes are checked, modules signed (and held whole for it; they are compressed whole).
[[nodiscard]] base::Result<StoredBundle>
WriteBundleFile(const assets::ContentSource& source, const assets::ContentSource::Bundle& bundle,
                const assets::ModuleSigner& signer, const std::filesystem::path& file,
                const BuildProgress& progress, const assets::ForEachIndex& forEach = {});

} // namespace zorvik::content
