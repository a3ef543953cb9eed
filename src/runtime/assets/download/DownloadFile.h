#pragma once

#include <cstdint>
#include <filesystem>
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
    // The cached file the patch applies to.
    std::filesystem::path oldFile;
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

struct DownloaderOptions {
    std::filesystem::path cacheDir;
    int maxConcurrent = 10;
    // Further attempts for a file whose attempt failed.
    int retries = 3;
    // A transfer that receives nothing for this long (wall time) is a failed attempt.
    double stallTimeoutSeconds = 60;
    // HTTP/2 streams one connection carries at most; more transfers open more connections. One connection
    // for every transfer shares a single congestion window, which a lossy link keeps small (against a
    // loss-based server, several times slower than HTTP/1.1's one connection per transfer); see
    // docs/download.md for the measurement behind the default.
    int streamsPerConnection = 2;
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
