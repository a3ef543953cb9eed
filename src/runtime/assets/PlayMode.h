#pragma once

#include <cstdint>
#include <string_view>

namespace zorvik::assets {

// How a package finds its content.
enum class EPlayMode : std::int32_t {
    // A manifest built on the fly from the content source folder (development only).
    EditorSimulateMode = 0,
    // Only the files built into the app.
    OfflinePlayMode = 1,
    // The local cache, kept up to date from the content server, over the built-in files.
    HostPlayMode = 2,
};

[[nodiscard]] constexpr std::string_view PlayModeName(EPlayMode mode) {
    switch (mode) {
    case EPlayMode::EditorSimulateMode:
        return "EditorSimulateMode";
    case EPlayMode::OfflinePlayMode:
        return "OfflinePlayMode";
    case EPlayMode::HostPlayMode:
        return "HostPlayMode";
    }
    return "Unknown";
}

} // namespace zorvik::assets
