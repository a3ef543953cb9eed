// Reading a manifest: the document's checks, member by member, through a parser and buffer kept per thread.
// Every refusal says where in the document it is.
#include "runtime/assets/AssetNames.h"
#include "runtime/assets/BundleCompression.h"
#include "runtime/assets/ManifestNames.h"
#include "runtime/assets/PackageCache.h"
#include "runtime/assets/PackageManifest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <simdjson.h>

namespace zorvik::assets {

using manifest_detail::KindNames;
using manifest_detail::Same;
using manifest_detail::StorageNames;

namespace {

// The index of the matching name becomes the enum's value, so each name table must stay in the
// order of its enum: "stream" is at index 2 of StorageNames and gives the value 2. A name that is
// not in the table returns false and leaves `value` as it was.
template <typename Enum, std::size_t N>
bool FromName(const std::array<std::string_view, N>& names, std::string_view name, Enum& value) {
    for (std::size_t i = 0; i < N; ++i)
        if (Same(names[i], name)) {
            value = static_cast<Enum>(i);
            return true;
        }
    return false;
}

// Eight characters a step, as bytes of a word: a table lookup per character becomes a gather of single bytes
// that stalls on every hash of a manifest.
bool IsLowerHexWord(std::uint64_t word) {
    // Multiplying `ones` by a number below 256 puts that number in each of the eight bytes, so one
    // addition tests eight characters at once.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // The high bit of each byte set where that byte is at least `low` (every byte below 0x80, so no carries).
    auto atLeast = [word](std::uint8_t low) { return (word + ones * (0x80 - low)) & highs; };
    // For '5' (0x35), adding 0x80 - 0x30 gives 0x85, whose high bit says "at least '0'"; adding
    // 0x80 - 0x3a gives 0x7b, without the high bit, so it is not past '9' and counts as a digit.
    std::uint64_t digit = atLeast('0') & ~atLeast('9' + 1);
    std::uint64_t letter = atLeast('a') & ~atLeast('f' + 1);
    // A byte of 0x80 or more could carry into its neighbour and spoil both masks, so a word with
    // such a byte is refused whatever they hold. Otherwise each byte must have been marked as a
    // digit or as a letter.
    return (word & highs) == 0 && (digit | letter) == highs;
}

bool IsSha256(std::string_view hex) {
    if (hex.size() != 64)
        return false;
    bool valid = true;
    for (std::size_t i = 0; i < 64; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, hex.data() + i, 8);
        // The 64 characters are eight words, and all eight are looked at without leaving early: a
        // valid hash is the usual case, and it needs them all anyway.
        valid &= IsLowerHexWord(word);
    }
    return valid;
}

using ManifestFailure = base::Result<PackageManifest>;

// A file name is usually "<name>_<hash>.bundle": the hash is then viewed in the kept file name.
std::size_t HashAt(std::string_view fileName, std::string_view hash) {
    constexpr std::string_view extension = ".bundle";
    // The length is tested first, since the subtractions below would wrap around for a name
    // shorter than hash and extension together.
    if (fileName.size() < hash.size() + extension.size() ||
        !Same(fileName.substr(fileName.size() - extension.size()), extension))
        return std::string_view::npos;
    // For "ui_", 64 digits and ".bundle", the name is 74 characters long and the hash starts at 74
    // - 7 - 64 = 3. The character before the hash is not looked at.
    std::size_t at = fileName.size() - extension.size() - hash.size();
    return Same(fileName.substr(at, hash.size()), hash) ? at : std::string_view::npos;
}

// Member names compared as blocks of a known size: a load and a compare rather than a call to memcmp, for
// each member of 100,000s of entries.
template <std::size_t N> bool IsKey(std::string_view key, const char (&name)[N]) {
    // N counts the literal's closing zero: "name" has N = 5 and four characters to compare. The
    // size test comes first so that memcmp does not read past a shorter key.
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// Why a file of this name and size can never stand in the cache, as the member it is about and why; empty
// when it can.
std::string CacheFault(std::string_view file, std::uint64_t size) {
    if (PackageCache::IsReservedName(file))
        return fmt::format("file \"{}\" is a name the cache uses for itself", file);
    if (size > PackageManifest::MaxFileSize)
        return fmt::format("size {} is more than a file system can hold ({} bytes)", size,
                           PackageManifest::MaxFileSize);
    return {};
}

// Checks one patch completely before adding it, so a refused patch leaves `manifest.Patches`
// unchanged and `error` filled. `bundle` is the index of the bundle the patch leads to.
bool ReadPatch(simdjson::dom::element element, const std::string& where, std::uint32_t bundle,
               PackageManifest& manifest, std::string& error) {
    simdjson::dom::object entry;
    if (element.get_object().get(entry) != simdjson::SUCCESS) {
        error = fmt::format("manifest: {} is not an object", where);
        return false;
    }
    std::string_view from, file, sha256;
    std::uint64_t size = 0;
    // The views read here point into memory of the thread's parser, which the next parse on this
    // thread reuses; whatever outlives this read has to go through `manifest.Keep`.
    for (auto [value, key] :
         {std::pair{&from, "from"}, std::pair{&file, "file"}, std::pair{&sha256, "sha256"}})
        if (entry[key].get_string().get(*value) != simdjson::SUCCESS) {
            error = fmt::format("manifest: {}.{} is missing or not a string", where, key);
            return false;
        }
    // `get_uint64` refuses negative numbers, fractions and strings alike, so they share one
    // message with a missing size.
    if (entry["size"].get_uint64().get(size) != simdjson::SUCCESS) {
        error = fmt::format("manifest: {}.size is missing or not a whole number", where);
        return false;
    }
    if (auto checked = CheckFileName("patch file name", file); !checked.Ok()) {
        error = fmt::format("manifest: {}: {}", where, checked.Error());
        return false;
    }
    if (auto fault = CacheFault(file, size); !fault.empty()) {
        error = fmt::format("manifest: {}.{}", where, fault);
        return false;
    }
    for (auto [value, key] : {std::pair{from, "from"}, std::pair{sha256, "sha256"}})
        if (!IsSha256(value)) {
            error = fmt::format("manifest: {}.{} is not 64 lower-case hex digits", where, key);
            return false;
        }
    // This default stands when the member is absent, and ToJson relies on that by writing "over"
    // only for "plain".
    std::string_view over = "stored";
    // Only a missing member is accepted without a look. One that is there must be a string with
    // one of the two words, so a null is refused too.
    if (auto member = entry["over"];
        member.error() != simdjson::NO_SUCH_FIELD &&
        (member.get_string().get(over) || (over != "stored" && over != "plain"))) {
        error = fmt::format("manifest: {}.over is not \"stored\" or \"plain\"", where);
        return false;
    }
    // Patches are added while their bundle is the last one read, so those of one bundle lie side
    // by side in `Patches`, in the document's order.
    manifest.Patches.push_back(
        {bundle, manifest.Keep(from), manifest.Keep(file), size, manifest.Keep(sha256), over == "plain"});
    return true;
}

bool ReadPatches(simdjson::dom::element patches, const std::string& where, PackageManifest& manifest,
                 std::string& error) {
    simdjson::dom::array list;
    if (patches.get_array().get(list) != simdjson::SUCCESS) {
        error = fmt::format("manifest: {}.patches is not an array", where);
        return false;
    }
    // The patches belong to the bundle added last, so that bundle must already be in the list;
    // with an empty list the subtraction would wrap around.
    auto bundle = static_cast<std::uint32_t>(manifest.Bundles.size() - 1);
    std::size_t index = 0;
    for (simdjson::dom::element element : list)
        if (!ReadPatch(element, fmt::format("{}.patches[{}]", where, index++), bundle, manifest, error))
            return false;
    return true;
}

// A bundle's "codec": {"zstd": version, "level": 1 to 19, "frame": a frame size EntryCodec allows}.
bool ReadCodec(simdjson::dom::element element, const std::string& where, BundleCodec& codec,
               std::string& error) {
    simdjson::dom::object entry;
    std::int64_t level = 0;
    std::uint64_t frame = 0;
    // Each `get` returns an error code that counts as true when it is not zero, so the chain stops
    // at the first member that is missing or of the wrong type. Level and frame are used only once
    // both have been read. They are limited to just outside their allowed ranges before being
    // narrowed: a level of 4294967299 would otherwise become 3 as an int and pass, but as 20 it is
    // refused.
    if (element.get_object().get(entry) || entry["zstd"].get_string().get(codec.Zstd) || codec.Zstd.empty() ||
        codec.Zstd.size() > 32 || entry["level"].get_int64().get(level) ||
        entry["frame"].get_uint64().get(frame) ||
        !EntryCodec{static_cast<int>(std::clamp<std::int64_t>(level, 0, 20)),
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(frame, EntryCodec::MaxFrameSize + 1))}
             .Valid()) {
        error = fmt::format(
            "manifest: {}.codec is not {{\"zstd\": a version, \"level\": 1 to 19, \"frame\": {} to "
            "{}}}",
            where, EntryCodec::MinFrameSize, EntryCodec::MaxFrameSize);
        return false;
    }
    // The range check above came first, so narrowing loses nothing here.
    codec.Level = static_cast<int>(level);
    codec.FrameSize = static_cast<std::uint32_t>(frame);
    return true;
}

// Reads one bundle in three steps: collect the members, check them, then add the bundle and after
// it its patches. A failure can leave the bundle in `manifest`, which does no harm because
// ParseDocument then drops the whole manifest.
bool ReadManifestBundle(simdjson::dom::object entry, std::size_t index, PackageManifest& manifest,
                        std::string& error) {
    BundleInfo bundle;
    auto where = [index] { return fmt::format("bundles[{}]", index); };
    std::string_view name, file, sha256, storage;
    std::optional<simdjson::dom::element> patches;
    std::optional<simdjson::dom::element> codec;
    // Follows the last "size" member seen, so a later one that is not a whole number undoes an
    // earlier good one.
    bool hasSize = false;
    // One pass over the members, dispatched on the first letter: this runs once per bundle.
    for (auto [key, value] : entry) {
        // Stays null for members that are not plain text and for unknown ones, which are passed
        // over without an error. When a text member is repeated, the last one counts.
        std::string_view* text = nullptr;
        if (IsKey(key, "name"))
            text = &name;
        else if (IsKey(key, "file"))
            text = &file;
        else if (IsKey(key, "sha256"))
            text = &sha256;
        else if (IsKey(key, "storage"))
            text = &storage;
        else if (IsKey(key, "size"))
            hasSize = value.get_uint64().get(bundle.Size) == simdjson::SUCCESS;
        else if (IsKey(key, "patches"))
            patches = value;
        else if (IsKey(key, "codec"))
            codec = value;
        if (text && value.get_string().get(*text)) {
            error = fmt::format("manifest: {}.{} is not a string", where(), key);
            return false;
        }
    }
    // A view without data means the member was never seen. An empty string in the document has
    // data and length zero, so it passes here and is left to the checks below.
    for (auto [value, key] : {std::pair{name, "name"}, std::pair{file, "file"}, std::pair{sha256, "sha256"},
                              std::pair{storage, "storage"}})
        if (!value.data()) {
            error = fmt::format("manifest: {}.{} is missing or not a string", where(), key);
            return false;
        }
    if (!hasSize) {
        error = fmt::format("manifest: {}.size is missing or not a whole number", where());
        return false;
    }
    // The file name is checked only when the bundle name has passed, so the message is about the
    // first of the two that fails.
    base::Status checked = CheckFileName("bundle name", name);
    if (checked.Ok())
        checked = CheckFileName("bundle file name", file);
    if (!checked.Ok()) {
        error = fmt::format("manifest: {}: {}", where(), checked.Error());
        return false;
    }
    if (auto fault = CacheFault(file, bundle.Size); !fault.empty()) {
        error = fmt::format("manifest: {}.{}", where(), fault);
        return false;
    }
    if (!IsSha256(sha256)) {
        error = fmt::format("manifest: {}.sha256 is not 64 lower-case hex digits", where());
        return false;
    }
    if (!FromName(StorageNames, storage, bundle.Storage)) {
        error = fmt::format("manifest: {}.storage \"{}\" is not plain, offset, stream or memory", where(),
                            storage);
        return false;
    }
    // Read only after the pass over the members, once the cheaper checks have passed. Without a
    // "codec" member `bundle.Codec` keeps its defaults.
    if (codec && !ReadCodec(*codec, where(), bundle.Codec, error))
        return false;
    // Copied while they are in the cache from the checks.
    std::size_t hashAt = HashAt(file, sha256);
    // `hashAt` was found in the document's text but holds for the kept name as well, since both
    // are the same characters. The hash can then be a part of `kept` and needs no 64 characters of
    // its own.
    std::string_view kept = manifest.Keep(file);
    manifest.Bundles.push_back(
        {manifest.Keep(name),
         kept,
         bundle.Size,
         hashAt == std::string_view::npos ? manifest.Keep(sha256) : kept.substr(hashAt, sha256.size()),
         bundle.Storage,
         {manifest.Keep(bundle.Codec.Zstd), bundle.Codec.Level, bundle.Codec.FrameSize}});
    // This has to follow the push_back, because ReadPatches gives the patches to the last bundle
    // in the list.
    return !patches || ReadPatches(*patches, where(), manifest, error);
}

// Assets are usually listed bundle by bundle: the last bundle and the next are tried before the table.
std::optional<std::uint32_t> FindOwner(const PackageManifest& manifest, std::string_view bundle,
                                       std::uint32_t last) {
    // With assets sorted by bundle, those of bundle 4 match the first test and the first asset of
    // bundle 5 matches the second, so the table is asked only when the order jumps.
    const auto& bundles = manifest.Bundles;
    if (last < bundles.size() && Same(bundles[last].Name, bundle))
        return last;
    if (last + 1 < bundles.size() && Same(bundles[last + 1].Name, bundle))
        return last + 1;
    // FindBundle gives a pointer into `Bundles`, and its distance from the start is the index.
    // This needs the table built by `Index()` and a list that has not grown since.
    if (const BundleInfo* owner = manifest.FindBundle(bundle))
        return static_cast<std::uint32_t>(owner - bundles.data());
    return std::nullopt;
}

// Fills `asset`, an element already in `manifest.Assets`. `lastBundle` goes in as the guess for
// the owner and comes out as the owner found, ready for the next asset.
bool ReadManifestAsset(simdjson::dom::object entry, std::size_t index, PackageManifest& manifest,
                       AssetInfo& asset, std::uint32_t& lastBundle, std::string& error) {
    auto where = [index] { return fmt::format("assets[{}]", index); };
    std::string_view location, kind, bundle;
    for (auto [key, value] : entry) {
        std::string_view* text = IsKey(key, "location") ? &location
                                 : IsKey(key, "kind")   ? &kind
                                 : IsKey(key, "bundle") ? &bundle
                                                        : nullptr;
        if (text && value.get_string().get(*text)) {
            error = fmt::format("manifest: {}.{} is not a string", where(), key);
            return false;
        }
    }
    // As with bundles, a view without data stands for a missing member, while an empty string goes
    // on to the checks that follow.
    for (auto [value, key] :
         {std::pair{location, "location"}, std::pair{kind, "kind"}, std::pair{bundle, "bundle"}})
        if (!value.data()) {
            error = fmt::format("manifest: {}.{} is missing or not a string", where(), key);
            return false;
        }
    if (auto status = CheckRelativePath("asset location", location); !status.Ok()) {
        error = fmt::format("manifest: {}: {}", where(), status.Error());
        return false;
    }
    if (!FromName(KindNames, kind, asset.Kind)) {
        error = fmt::format("manifest: {}.kind \"{}\" is not scene, template or raw", where(), kind);
        return false;
    }
    auto owner = FindOwner(manifest, bundle, lastBundle);
    if (!owner) {
        error = fmt::format("manifest: {}.bundle \"{}\" is not a bundle of the manifest", where(), bundle);
        return false;
    }
    // Changed only after a successful search, so it stays a valid index for the next asset's first
    // guess.
    lastBundle = *owner;
    asset.Location = manifest.Keep(location);
    asset.Bundle = *owner;
    return true;
}

// Checks the top-level members first, then reads all bundles, then all assets, and stops at the
// first fault. The manifest is built in a local object, so a caller gets either a complete one or
// an error.
ManifestFailure ParseDocument(simdjson::dom::element document) {
    simdjson::dom::object root;
    if (document.get_object().get(root) != simdjson::SUCCESS)
        return ManifestFailure::Fail("manifest: not a JSON object");
    std::int64_t format = 0;
    if (root["format"].get_int64().get(format) != simdjson::SUCCESS)
        return ManifestFailure::Fail("manifest: format is missing or not a number");
    // Older formats are read by the same code, in which the members "codec", "patches" and "over"
    // may be absent.
    if (format < 1 || format > PackageManifest::FormatVersion)
        return ManifestFailure::Fail(
            fmt::format("manifest: format {} is not supported (this build reads 1 to {})", format,
                        PackageManifest::FormatVersion));
    std::string_view package;
    std::string_view version;
    if (root["package"].get_string().get(package) || root["packageVersion"].get_string().get(version))
        return ManifestFailure::Fail("manifest: package and packageVersion must be strings");
    if (auto status = CheckFileName("package version", version); !status.Ok())
        return ManifestFailure::Fail(fmt::format("manifest: {}", status.Error()));
    simdjson::dom::array bundles;
    simdjson::dom::array assets;
    if (root["bundles"].get_array().get(bundles) != simdjson::SUCCESS)
        return ManifestFailure::Fail("manifest: bundles is missing or not an array");
    if (root["assets"].get_array().get(assets) != simdjson::SUCCESS)
        return ManifestFailure::Fail("manifest: assets is missing or not an array");

    PackageManifest manifest;
    manifest.PackageName = package;
    manifest.PackageVersion = version;
    std::string error;
    // The number of bundles is known, so the list need not move while it grows.
    manifest.Bundles.reserve(bundles.size());
    std::size_t index = 0;
    for (simdjson::dom::element element : bundles) {
        simdjson::dom::object entry;
        if (element.get_object().get(entry) != simdjson::SUCCESS)
            return ManifestFailure::Fail(fmt::format("manifest: bundles[{}] is not an object", index));
        if (!ReadManifestBundle(entry, index, manifest, error))
            return ManifestFailure::Fail(error);
        ++index;
    }
    // A download counts its bytes in 64 signed bits.
    std::uint64_t total = 0;
    // The overflow test must come first: the addition stores the wrapped sum, and a small wrapped
    // total would pass the comparison with 2^63 - 1.
    for (const BundleInfo& bundle : manifest.Bundles)
        if (__builtin_add_overflow(total, bundle.Size, &total) ||
            total > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return ManifestFailure::Fail("manifest: the bundles' sizes add up to more than 2^63 - 1 bytes");
    // Assets name their bundle: the bundles' table first.
    if (auto status = manifest.Index(); !status.Ok())
        return ManifestFailure::Fail(status.Error());
    manifest.Assets.resize(assets.size());
    index = 0;
    // Starts at the first bundle, which suits a list sorted by bundle. FindOwner checks the range
    // itself, so a manifest without bundles is no special case.
    std::uint32_t lastBundle = 0;
    for (simdjson::dom::element element : assets) {
        simdjson::dom::object entry;
        if (element.get_object().get(entry) != simdjson::SUCCESS)
            return ManifestFailure::Fail(fmt::format("manifest: assets[{}] is not an object", index));
        if (!ReadManifestAsset(entry, index, manifest, manifest.Assets[index], lastBundle, error))
            return ManifestFailure::Fail(error);
        ++index;
    }
    // Comes last because it needs the locations of all assets in place.
    if (auto status = manifest.IndexAssets(); !status.Ok())
        return ManifestFailure::Fail(status.Error());
    return manifest;
}

// A parser and a padded file buffer per thread, kept between reads: a manifest runs to tens of megabytes.
struct ManifestReader {
    // Owns the parsed document along with its strings. Both hold only until the next parse on the
    // same thread.
    simdjson::dom::parser Parser;
    std::unique_ptr<char[]> Buffer;
    // The size of `Buffer` with the padding included, not the length of the text in it.
    std::size_t Capacity = 0;

    // `size` bytes followed by simdjson's padding.
    char* Room(std::size_t size) {
        if (Capacity < size + simdjson::SIMDJSON_PADDING) {
            // The buffer only ever grows. The old contents are not carried over, so call Room
            // before filling the buffer and not in between.
            Capacity = size + simdjson::SIMDJSON_PADDING;
            Buffer = std::make_unique_for_overwrite<char[]>(Capacity);
        }
        // New memory is not initialised and a reused buffer still holds an earlier manifest, so
        // the bytes after the text are cleared on every call.
        std::memset(Buffer.get() + size, 0, simdjson::SIMDJSON_PADDING);
        return Buffer.get();
    }
};

// One reader per thread means parsing needs no lock. Its memory stays with the thread until the
// thread ends.
ManifestReader& ThreadReader() {
    thread_local ManifestReader reader;
    return reader;
}

// `json` is followed by simdjson's padding.
ManifestFailure ParsePadded(ManifestReader& reader, const char* json, std::size_t size) {
    simdjson::dom::element document;
    // The `false` tells simdjson not to copy the text into a padded buffer of its own, which is
    // why the caller has to provide the padding.
    if (auto code = reader.Parser.parse(json, size, false).get(document); code != simdjson::SUCCESS)
        return ManifestFailure::Fail(
            fmt::format("manifest: not valid JSON ({})", simdjson::error_message(code)));
    return ParseDocument(document);
}

// The whole file, straight into the reader's buffer.
bool ReadFile(const std::filesystem::path& path, ManifestReader& reader, std::size_t& size) {
    // A failed open leaves the pointer null, and unique_ptr then does not call fclose.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::error_code error;
    size = std::filesystem::file_size(path, error);
    if (!file || error)
        return false;
    // The size was asked separately from the read, so both directions are checked: a file that
    // shrank gives too few bytes, and one that grew from 100 to 101 bytes still has one left for
    // fgetc. Either way the read fails, and half a manifest is not parsed.
    return std::fread(reader.Room(size), 1, size, file.get()) == size && std::fgetc(file.get()) == EOF;
}

} // namespace

base::Result<PackageManifest> PackageManifest::Parse(std::string_view json) {
    ManifestReader& reader = ThreadReader();
    // The caller's text need not have room for padding behind it, so it is copied into the buffer
    // that has.
    std::memcpy(reader.Room(json.size()), json.data(), json.size());
    return ParsePadded(reader, reader.Buffer.get(), json.size());
}

base::Result<PackageManifest> PackageManifest::Load(const std::filesystem::path& path) {
    ManifestReader& reader = ThreadReader();
    std::size_t size = 0;
    // A file that cannot be read gets its own message with the path; faults in the contents are
    // reported by the parser without it.
    if (!ReadFile(path, reader, size))
        return ManifestFailure::Fail(fmt::format("cannot read the manifest {}", path.string()));
    return ParsePadded(reader, reader.Buffer.get(), size);
}

} // namespace zorvik::assets
