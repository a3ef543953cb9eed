/*
 * Turns timeline JSON into a shared asset and works out how strongly each clip counts at a given
 * time. Reading descends from the timeline to its tracks and their clips, handing down a `where`
 * path so that an error names its place; the readers throw FormatError, which ParseTimeline turns
 * into a failed result. Once a track's clips are read, SetBlends derives their start order and
 * blends. ClipWeights relies on that order at each evaluation, so a track must have been through
 * SetBlends first.
 */
#include "runtime/timeline/TimelineAsset.h"

#include "runtime/engine/FieldsJson.h"
#include "runtime/timeline/TrackRegistry.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numeric>
#include <optional>
#include <simdjson.h>
#include <stdexcept>

namespace zorvik::timeline {

namespace {

using simdjson::dom::element;

// Thrown inside the reader only; turned into the Result's error text.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

element Member(element object, std::string_view key, std::string_view where) {
    element value;
    if (object[key].get(value) != simdjson::SUCCESS)
        throw FormatError(fmt::format("{}: missing \"{}\"", where, key));
    return value;
}

// Without a fallback the key is required. A fallback stands in for an absent key only: a value
// that is present but negative or not a number is still an error.
double Time(element object, std::string_view key, std::string_view where, std::optional<double> fallback) {
    element value;
    if (object[key].get(value) != simdjson::SUCCESS) {
        if (!fallback)
            throw FormatError(fmt::format("{}: missing \"{}\"", where, key));
        return *fallback;
    }
    double number;
    if (value.get_double().get(number) != simdjson::SUCCESS || !std::isfinite(number) || number < 0)
        throw FormatError(fmt::format("{}.{}: expected a time of 0 or more seconds", where, key));
    return number;
}

engine::Fields ReadValues(element clip, const std::string& where) {
    element json;
    // A clip without values still goes through Deserialize, with no fields set.
    if (clip["values"].get(json) != simdjson::SUCCESS)
        return {};
    auto values = engine::FieldsFromJson(json, where + ".values");
    if (!values)
        throw FormatError(values.Error());
    return std::move(values.Value());
}

TimelineClip ReadClip(element json, const TrackAsset& track, const std::string& where) {
    if (!json.is_object())
        throw FormatError(fmt::format("{}: expected an object", where));
    TimelineClip clip;
    clip.start = Time(json, "start", where, std::nullopt);
    clip.duration = Time(json, "duration", where, std::nullopt);
    clip.easeIn = Time(json, "easeIn", where, 0.0);
    clip.easeOut = Time(json, "easeOut", where, 0.0);
    // Start and duration are each finite by now, but their sum can still overflow to infinity, as
    // with 1e308 for both.
    if (!(clip.duration > 0) || !std::isfinite(clip.End()))
        throw FormatError(fmt::format("{}: a clip needs a finite length above 0", where));
    // Keeps the rise and the fall from overlapping: eases of 0.6 and 0.5 on a clip of length 1 add
    // up to 1.1 and are refused.
    if (clip.easeIn + clip.easeOut > clip.duration)
        throw FormatError(fmt::format("{}: ease-in and ease-out are longer than the clip", where));
    // The track makes the asset, so the kind of clip follows from the track's type and is not read
    // from the clip's JSON.
    clip.asset = track.CreateClip();
    // The asset's error begins with the value's name, so the full text reads like
    // "intro.tracks[0].clips[1].values.alpha: expected a number from 0 to 1".
    if (base::Status read = clip.asset->Deserialize(ReadValues(json, where)); !read)
        throw FormatError(fmt::format("{}.values.{}", where, read.Error()));
    return clip;
}

// A clip that starts while earlier clips still play blends in until the last of them ends (at most over its
// whole length); an earlier clip whose end falls inside it is blended out by it rather than by its own ease.
void SetBlends(TimelineTrack& track) {
    std::vector<TimelineClip>& clips = track.clips;
    track.startOrder.resize(clips.size());
    std::iota(track.startOrder.begin(), track.startOrder.end(), 0);
    std::stable_sort(track.startOrder.begin(), track.startOrder.end(),
                     [&](std::size_t a, std::size_t b) { return clips[a].start < clips[b].start; });
    // With A over 0 to 2 and B over 1.5 to 3, the overlap of 0.5 becomes both A's blendOut and B's
    // blendIn. With A over 0 to 4 and B over 1 to 2, B's blendIn is cut from 3 to its length of 1,
    // and A gets no blendOut because it outlasts B.
    for (std::size_t k = 1; k < track.startOrder.size(); ++k) {
        TimelineClip& later = clips[track.startOrder[k]];
        double latestEnd = 0;
        for (std::size_t j = 0; j < k; ++j) {
            TimelineClip& earlier = clips[track.startOrder[j]];
            // The latest end need not belong to the clip just before: a long early clip can still
            // play after shorter ones that started later.
            latestEnd = std::max(latestEnd, earlier.End());
            if (earlier.End() > later.start && earlier.End() <= later.End())
                earlier.blendOut = std::max(earlier.blendOut, earlier.End() - later.start);
        }
        if (latestEnd > later.start)
            later.blendIn = std::min(latestEnd - later.start, later.duration);
    }
}

float Envelope(const TimelineClip& clip, double time, double timelineDuration) {
    const double end = clip.End();
    // Exact equality is enough because the player clamps its time to the duration. A clip from 1.5
    // to 2 on a timeline of 2 seconds keeps weight 1 at time 2, unless an ease-out has brought it
    // down to 0 there.
    const bool holdsLastFrame = time == end && end >= timelineDuration;
    if (time < clip.start || (time >= end && !holdsLastFrame))
        return 0;
    const double in = clip.blendIn > 0 ? clip.blendIn : clip.easeIn;
    // A clip that is blended out stays at full envelope, because the later clip's rise already
    // takes its share in ClipWeights. Halfway through, the weights are 0.5 and 0.5; if this clip
    // faded as well, it would have 0.25 and the sum would dip to 0.75.
    const double out = clip.blendOut > 0 ? 0 : clip.easeOut;
    double weight = 1;
    if (in > 0 && time - clip.start < in)
        weight = (time - clip.start) / in;
    // The smaller ramp wins, since a blend-in can be as long as the clip and so run into its
    // ease-out.
    if (out > 0 && end - time < out)
        weight = std::min(weight, (end - time) / out);
    return static_cast<float>(weight);
}

TimelineTrack ReadTrack(element json, const std::string& where) {
    if (!json.is_object())
        throw FormatError(fmt::format("{}: expected an object", where));
    TimelineTrack track;
    std::string_view text;
    if (Member(json, "type", where).get(text) != simdjson::SUCCESS)
        throw FormatError(fmt::format("{}.type: expected a string", where));
    track.typeName = std::string(text);
    // The track asset has to exist before the clips are read, as it creates theirs.
    track.asset = TrackRegistry::Instance().Create(track.typeName);
    if (!track.asset)
        throw FormatError(fmt::format("{}: unknown track type \"{}\"", where, track.typeName));
    element value;
    if (json["binding"].get(value) == simdjson::SUCCESS) {
        if (value.get(text) != simdjson::SUCCESS)
            throw FormatError(fmt::format("{}.binding: expected a string", where));
        track.bindingPath = std::string(text);
    }
    if (json["clips"].get(value) == simdjson::SUCCESS) {
        simdjson::dom::array clips;
        if (value.get_array().get(clips) != simdjson::SUCCESS)
            throw FormatError(fmt::format("{}.clips: expected an array", where));
        for (element clip : clips)
            track.clips.push_back(
                ReadClip(clip, *track.asset, fmt::format("{}.clips[{}]", where, track.clips.size())));
    }
    // Runs after the last clip is added, since it stores indices into the finished list and
    // compares clips with one another.
    SetBlends(track);
    return track;
}

TimelineAsset ReadTimeline(std::string_view name, element root) {
    if (!root.is_object())
        throw FormatError(fmt::format("{}: expected an object", name));
    int64_t format;
    if (Member(root, "format", name).get_int64().get(format) != simdjson::SUCCESS ||
        format != TimelineFormatVersion)
        throw FormatError(fmt::format("{}: unknown format version", name));
    TimelineAsset timeline;
    timeline.name = std::string(name);
    simdjson::dom::array tracks;
    if (Member(root, "tracks", name).get_array().get(tracks) != simdjson::SUCCESS)
        throw FormatError(fmt::format("{}.tracks: expected an array", name));
    for (element track : tracks)
        timeline.tracks.push_back(
            ReadTrack(track, fmt::format("{}.tracks[{}]", name, timeline.tracks.size())));
    // The fallback duration needs every clip's end, so the duration is read after the tracks. It
    // is 0 when there are no clips.
    double end = 0;
    for (const TimelineTrack& track : timeline.tracks)
        for (const TimelineClip& clip : track.clips)
            end = std::max(end, clip.End());
    timeline.duration = Time(root, "duration", name, end);
    return timeline;
}

} // namespace

base::Result<std::shared_ptr<const TimelineAsset>> ParseTimeline(std::string_view name,
                                                                 std::string_view json) {
    using Parsed = base::Result<std::shared_ptr<const TimelineAsset>>;
    // The parsed elements refer to memory the parser owns, so it must live until ReadTimeline has
    // copied what the asset keeps.
    simdjson::dom::parser parser;
    // simdjson may read past the end of its input, so the text is copied into a buffer with
    // padding.
    simdjson::padded_string padded(json);
    element root;
    if (auto error = parser.parse(padded).get(root))
        return Parsed::Fail(fmt::format("{}: not valid JSON ({})", name, simdjson::error_message(error)));
    try {
        return Parsed(std::make_shared<const TimelineAsset>(ReadTimeline(name, root)));
    } catch (const FormatError& error) {
        return Parsed::Fail(error.what());
    }
}

std::vector<float> ClipWeights(const TimelineTrack& track, double time, double timelineDuration) {
    std::vector<float> weights(track.clips.size(), 0.0f);
    // From the latest-starting clip down: each takes its share of what is left by those above it.
    float left = 1;
    // With A over 0 to 2 and B over 1.5 to 3, without eases, time 1.75 gives B an envelope of 0.25
    // / 0.5 = 0.5. B takes 0.5 and leaves 0.5, all of which goes to A at envelope 1.
    for (auto k = track.startOrder.rbegin(); k != track.startOrder.rend(); ++k) {
        const float envelope = Envelope(track.clips[*k], time, timelineDuration);
        weights[*k] = envelope * left;
        left *= 1 - envelope;
    }
    return weights;
}

} // namespace zorvik::timeline
