#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace assets::download {

// One file to fetch into the cache: where it comes from, its name in the cache folder and what it must be.
struct DownloadFile {
    std::string url;
    std::string name;
    std::int64_t size = 0;
    // Lower- or upper-case hex of the SHA-256 of the whole file.
    std::string sha256;
};

struct DownloaderOptions {
    std::filesystem::path cacheDir;
    int maxConcurrent = 10;
    // Further attempts for a file whose attempt failed.
    int retries = 3;
    // A transfer that receives nothing for this long (wall time) is a failed attempt.
    double stallTimeoutSeconds = 60;
};

enum class DownloadStatus { NotStarted, Running, Succeeded, Failed };

struct DownloadProgress {
    std::int32_t totalCount = 0;
    std::int32_t doneCount = 0;
    std::int64_t totalBytes = 0;
    std::int64_t doneBytes = 0;
    bool operator==(const DownloadProgress&) const = default;
};

} // namespace assets::download
