#pragma once

#include "runtime/base/Result.h"
#include "runtime/timeline/PlayableAsset.h"
#include "runtime/timeline/TrackAsset.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::timeline {

// One clip of a track: where it lies on the timeline, how it fades, and the asset with its values.
struct TimelineClip {
    double start = 0;
    double duration = 0;
    double easeIn = 0;
    double easeOut = 0;
    // Set from overlaps while the timeline is read, in place of the eases: the blend-in of a clip that starts
    // while earlier clips still play, and the blend-out of a clip whose end a later clip covers.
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
    // Indices into `clips` by start time; clips that start together keep their authored order.
    std::vector<std::size_t> startOrder;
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
// non-finite time, a clip of no length, eases longer than their clip, and clip values the clip does not take
// (an unknown name, a wrong type, a number out of range) are refused with a text that says where.
[[nodiscard]] base::Result<std::shared_ptr<const TimelineAsset>> ParseTimeline(std::string_view name,
                                                                               std::string_view json);

// The weights of a track's clips at `time` (seconds on the timeline), in authored order.
//
// A clip's own envelope is 0 outside the clip, rises linearly over its blend-in (else its ease-in), falls
// over its ease-out unless a later clip blends it out, and is 1 between. A clip covers [start, end), except
// that a clip ending where the timeline ends still counts at that last instant, so the final frame holds.
// Clips are layered in start order: each clip takes its envelope's share of what the clips after it leave,
// weight = envelope × Π (1 − envelope of each later clip). Wherever a clip plays at full envelope under
// others, the weights of all of them add up to 1, however many overlap; two clips cross-fade linearly.
[[nodiscard]] std::vector<float> ClipWeights(const TimelineTrack& track, double time,
                                             double timelineDuration);

} // namespace zorvik::timeline
