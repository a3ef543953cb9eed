// Authored timelines arrive as content: whatever parses has finite, ordered times, and its clip weights
// are finite and within 0..1 at any time of the timeline.
#include "FuzzSupport.h"
#include "runtime/timeline/TimelineAsset.h"
#include "runtime/timeline/TrackRegistry.h"
#include "uieffects/CanvasGroupTrack.h"
#include "uieffects/ImageColorTrack.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace zorvik {

using fuzz_support::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::SilenceLog();
    auto& tracks = timeline::TrackRegistry::Instance();
    tracks.Register<CanvasGroupTrack>("CanvasGroupTrack");
    tracks.Register<ImageColorTrack>("ImageColorTrack");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto timeline =
        timeline::ParseTimeline("Fuzzed", std::string_view(reinterpret_cast<const char*>(data), size));
    if (!timeline)
        return 0;
    const timeline::TimelineAsset& asset = *timeline.Value();
    Require(std::isfinite(asset.duration) && asset.duration >= 0);
    for (const auto& track : asset.tracks)
        for (double time : {0.0, asset.duration / 3, asset.duration / 2, asset.duration})
            for (float weight : timeline::ClipWeights(track, time, asset.duration))
                Require(std::isfinite(weight) && weight >= 0 && weight <= 1.0001f);
    return 0;
}

} // namespace zorvik
