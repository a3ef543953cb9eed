#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvik::assets::download {

// A patch that makes a file from an older file in the cache (docs/content-format.md).
struct DownloadPatch {
    std::string url;
    // The patch file's name, for the log.
    std::string name;
    std::int64_t size = 0;
    // Of the patch file.
    std::string sha256;
    // The file the patch applies to (cached or built in), and its SHA-256.
    std::filesystem::path oldFile;
    std::string oldSha256 = {};
    // Made over the plain bytes of a bundle's entries: applied by DownloaderOptions::plainPatchSink, and left
    // out (the file is fetched whole) when there is none.
    bool plain = false;
};

// One file to fetch into the cache: where it comes from, its name in the cache folder and what it must be.
struct DownloadFile {
    std::string url;
    std::string name;
    std::int64_t size = 0;
    // Lower- or upper-case hex of the SHA-256 of the whole file.
    std::string sha256;
    // Fetched and applied instead of the whole file; any failure of it falls back to the whole file.
    std::optional<DownloadPatch> patch = std::nullopt;

    // What a transfer of this file costs: the patch's size when there is one.
    [[nodiscard]] std::int64_t TransferSize() const { return patch ? patch->size : size; }
};

class DownloadSink;

// Runs job(i) for every i below a count on the disk pool (the caller's thread among them) and returns once
// all ran.
using DiskForEach = std::function<void(std::size_t count, const std::function<void(std::size_t)>& job)>;
// Makes the disk side of a file fetched as a patch over plain bytes: the layer that knows bundles applies
// such a patch and encodes the bundle again. The sink writes `temporaryPath` and renames it to `finalPath`
// only once the file's size and SHA-256 match.
using PlainPatchSinkFactory = std::function<std::unique_ptr<DownloadSink>(
    std::filesystem::path temporaryPath, std::filesystem::path finalPath, const DownloadFile& file,
    DiskForEach forEach)>;

struct DownloaderOptions {
    std::filesystem::path cacheDir;
    int maxConcurrent = 10;
    // Further attempts for a file whose attempt failed.
    int retries = 3;
    // A transfer that receives nothing for this long (wall time) is a failed attempt.
    double stallTimeoutSeconds = 60;
    // So is one that receives fewer than this many bytes a second on average over a stall period: a server
    // that drips a byte now and then would otherwise hold a transfer for ever. 0: no such floor.
    double lowSpeedBytesPerSecond = 1024;
    // HTTP/2 streams one connection carries at most; more transfers open more connections. One connection
    // for every transfer shares a single congestion window, which a lossy link keeps small (against a
    // loss-based server, several times slower than HTTP/1.1's one connection per transfer); see
    // docs/download.md for the measurement behind the default.
    int streamsPerConnection = 2;
    // Applies patches over plain bytes; empty: such patches are not tried.
    PlainPatchSinkFactory plainPatchSink = {};
};

enum class DownloadStatus { NotStarted, Running, Succeeded, Failed };

struct DownloadProgress {
    std::int32_t totalCount = 0;
    std::int32_t doneCount = 0;
    std::int64_t totalBytes = 0;
    std::int64_t doneBytes = 0;
    bool operator==(const DownloadProgress&) const = default;
};

} // namespace zorvik::assets::download
