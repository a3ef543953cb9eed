#pragma once

#include "runtime/base/Result.h"
#include "runtime/timeline/PlayableAsset.h"
#include "runtime/timeline/TrackAsset.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace timeline {

// One clip of a track: where it lies on the timeline, how it fades, and the asset with its values.
struct TimelineClip {
    double start = 0;
    double duration = 0;
    double easeIn = 0;
    double easeOut = 0;
    // Set from overlaps with neighbouring clips while the timeline is read; they take precedence over the
    // eases.
    double blendIn = 0;
    double blendOut = 0;
    std::unique_ptr<PlayableAsset> asset;

    [[nodiscard]] double End() const { return start + duration; }
};

// One track: its kind, the path of its bound object below the player's object ("" for that object itself),
// and its clips in authored order (input i of the mixer is clip i).
struct TimelineTrack {
    std::string typeName;
    std::string bindingPath;
    std::unique_ptr<TrackAsset> asset;
    std::vector<TimelineClip> clips;
};

// An authored timeline, read once and shared by every player that plays it.
struct TimelineAsset {
    std::string name;
    double duration = 0;
    std::vector<TimelineTrack> tracks;
};

inline constexpr int TimelineFormatVersion = 1;

// Reads a timeline. Format (version 1):
// {"format": 1, "duration": 2.0 (optional; else the end of the last clip),
//  "tracks": [{"type": "CanvasGroupTrack", "binding": "UIWindow/MessgeBox",
//              "clips": [{"start": 0, "duration": 0.5, "easeIn": 0.25, "easeOut": 0, "values": {"alpha":
//              1}}]}]}
// Track types come from the TrackRegistry. Malformed JSON, an unknown version or track type, a negative or
// non-finite time, a clip of no length or eases longer than their clip are refused with a text that says
// where.
[[nodiscard]] base::Result<std::shared_ptr<const TimelineAsset>> ParseTimeline(std::string_view name,
                                                                               std::string_view json);

// The weight of `clip` at `time` (seconds on the timeline): 0 outside the clip, rising linearly over its
// ease-in (or blend-in) and falling over its ease-out (or blend-out), 1 between. A clip covers [start, end),
// except that a clip ending where the timeline ends still counts at that last instant, so the final frame
// holds.
[[nodiscard]] float ClipWeight(const TimelineClip& clip, double time, double timelineDuration);

} // namespace timeline
