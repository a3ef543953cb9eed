#pragma once

#include "runtime/assets/BundleArchive.h"
#include "runtime/assets/PlainPatch.h"
#include "runtime/assets/download/DownloadFile.h"
#include "runtime/assets/download/DownloadSink.h"
#include "runtime/assets/download/PatchApplier.h"
#include "runtime/assets/download/Sha256.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zorvik::assets {

// The disk side of a bundle fetched as a patch over plain bytes (PlainPatchHead). Once the patch's head has
// come, the old bundle (cached or built in) is decompressed into a temporary image of its plain entries, and
// the rest of the patch is applied onto it as it arrives, into a second image: the new bundle's plain
// entries. When the patch is whole and checked, the new bundle file is made from it as the build made it:
// the head's file header and table, the uncompressed entries as they are, and the zstd entries frame by
// frame, each either copied from the old file (the frames the head lists) or encoded again with the head's
// codec, in parallel on the disk pool. Only a file of the listed size and SHA-256 takes its cache name; any
// failure drops every temporary file and says whether the old file was at fault, and the caller fetches the
// whole file. Never resumed. One strand at a time, as every sink.
class PlainPatchSink : public download::DownloadSink {
public:
    PlainPatchSink(std::filesystem::path temporaryPath, std::filesystem::path finalPath,
                   const download::DownloadFile& file, download::DiskForEach forEach);
    ~PlainPatchSink() override;
    PlainPatchSink(const PlainPatchSink&) = delete;
    PlainPatchSink& operator=(const PlainPatchSink&) = delete;

    // The offset is always 0: a patch is applied from its first byte.
    void Begin(std::int64_t offset) override;
    void Write(std::span<const std::byte> bytes) override;
    Outcome Finish(const std::string& transferError, bool keep) override;
    Outcome Abandon(const std::string& transferError, bool keep, std::int64_t kept) override;
    [[nodiscard]] bool Broken() const override { return _broken.load(std::memory_order_relaxed); }

private:
    [[nodiscard]] base::Status Prepare();
    [[nodiscard]] base::Status Feed(std::span<const std::byte> bytes);
    [[nodiscard]] std::string Check();
    [[nodiscard]] base::Status Encode();
    [[nodiscard]] std::string Failure(const std::string& error) const;
    void Fail(std::string error);
    void Discard();

    std::filesystem::path _temporaryPath;
    std::filesystem::path _finalPath;
    std::filesystem::path _oldImagePath;
    std::filesystem::path _newImagePath;
    std::int64_t _size;
    std::string _sha256;
    download::DownloadPatch _patch;
    download::DiskForEach _forEach;

    std::vector<std::uint8_t> _headBytes;
    PlainPatchHead _head;
    BundleTable _table;
    std::uint64_t _newPlainSize = 0;
    int _fd = -1;
    int _imageFd = -1;
    std::unique_ptr<download::PatchApplier> _applier;
    download::Sha256 _patchHash;
    std::int64_t _received = 0;
    std::string _error;
    std::atomic<bool> _broken{false};
};

// Makes a PlainPatchSink: the downloader's DownloaderOptions::plainPatchSink.
[[nodiscard]] std::unique_ptr<download::DownloadSink> MakePlainPatchSink(std::filesystem::path temporaryPath,
                                                                         std::filesystem::path finalPath,
                                                                         const download::DownloadFile& file,
                                                                         download::DiskForEach forEach);

} // namespace zorvik::assets
