#pragma once

#include <filesystem>
#include <string_view>

namespace zorvik::assets::download {

// Where unverified bytes live: a folder inside the cache folder (so a rename into place stays on one file
// system), whose entries can never be taken for a cached file, since a cache name is a plain file name.
[[nodiscard]] constexpr std::string_view IncomingFolderName() {
    return ".incoming";
}
[[nodiscard]] std::filesystem::path IncomingFolder(const std::filesystem::path& cacheDir);

// Marks a cache folder as one that a downloader of this process writes into, for as long as it lives, so that
// cache clearing leaves the incoming files of a live transfer alone. Any thread.
class IncomingInUse {
public:
    explicit IncomingInUse(const std::filesystem::path& cacheDir);
    ~IncomingInUse();
    IncomingInUse(const IncomingInUse&) = delete;
    IncomingInUse& operator=(const IncomingInUse&) = delete;

    // True while any downloader of this process writes into `cacheDir`.
    [[nodiscard]] static bool Any(const std::filesystem::path& cacheDir);

private:
    std::filesystem::path _cacheDir;
};

// True when `name` can stand in the cache folder as one plain file: not empty, no path separator, no NUL, not
// "." or "..", and not the incoming folder's name.
[[nodiscard]] bool IsCacheFileName(std::string_view name);

} // namespace zorvik::assets::download
