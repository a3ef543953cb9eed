#pragma once

#include "runtime/assets/download/DownloadFile.h"
#include "runtime/assets/download/DownloadSink.h"
#include "runtime/assets/download/PatchApplier.h"
#include "runtime/assets/download/Sha256.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace zorvik::assets::download {

// The disk side of a file fetched as a patch: the patch's bytes are hashed and applied as they arrive, into a
// temporary file of the file's size, whose bytes are hashed as they are made. Only a patch of the listed size
// and SHA-256 whose result has the file's SHA-256 is renamed to the file's cache name. A patch attempt never
// resumes: whatever fails drops the temporary file, and the caller fetches the whole file instead.
class PatchSink : public DownloadSink {
public:
    PatchSink(std::filesystem::path temporaryPath, std::filesystem::path finalPath, const DownloadFile& file);
    ~PatchSink() override;
    PatchSink(const PatchSink&) = delete;
    PatchSink& operator=(const PatchSink&) = delete;

    // The offset is always 0: a patch is applied from its first byte.
    void Begin(std::int64_t offset) override;
    void Write(std::span<const std::byte> bytes) override;
    Outcome Finish(const std::string& transferError, bool keep) override;
    Outcome Abandon(const std::string& transferError, bool keep, std::int64_t kept) override;
    [[nodiscard]] bool Broken() const override { return _broken.load(std::memory_order_relaxed); }

private:
    [[nodiscard]] std::string Check();
    // What the line of a failure says of the old file: that it is damaged, when it is not the one the patch
    // was made from.
    [[nodiscard]] std::string OldFileVerdict() const;
    void Fail(std::string error);
    void Discard();

    std::filesystem::path _temporaryPath;
    std::filesystem::path _finalPath;
    std::int64_t _size;
    std::string _sha256;
    DownloadPatch _patch;
    int _fd = -1;
    std::unique_ptr<PatchApplier> _applier;
    Sha256 _patchHash;
    std::int64_t _received = 0;
    std::string _error;
    std::atomic<bool> _broken{false};
};

} // namespace zorvik::assets::download
