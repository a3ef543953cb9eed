// The manifest as a model: its entries, the texts they view, and the lookup tables by name. Parsing is in
// ManifestParser.cpp, writing in ManifestWriter.cpp.
#include "runtime/assets/PackageManifest.h"

#include "runtime/assets/ManifestNames.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>

namespace zorvik::assets {

using manifest_detail::KindNames;
using manifest_detail::Same;
using manifest_detail::StorageNames;

namespace {

// Slot tables: a power of two at least twice the entries, linear probing, the hash's upper half kept beside
// the index so most probes never touch a string.
std::uint64_t HashOf(std::string_view name) {
    // Eight characters a step, each word mixed in by a multiply; the finish spreads every bit to the low ones
    // the slot is picked by.
    auto mix = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ULL;
        return hash ^ (hash >> 31);
    };
    // The length starts the hash. Leading zero bytes in the tail leave `rest` unchanged, so
    // without it "a" and a zero byte followed by "a" would hash alike.
    std::uint64_t hash = name.size() * 0x9e3779b97f4a7c15ULL;
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        // The word is read in the machine's byte order, so hashes may differ between machines.
        // That is harmless as long as the tables live in memory only; ToJson does not write them.
        std::memcpy(&word, name.data() + i, 8);
        hash = mix(hash, word);
    }
    // At most seven characters are left, so they fit into one word without losing any.
    std::uint64_t rest = 0;
    for (; i < name.size(); ++i)
        rest = (rest << 8) | static_cast<unsigned char>(name[i]);
    hash = mix(hash, rest);
    hash = (hash ^ (hash >> 29)) * 0x94d049bb133111ebULL;
    return hash ^ (hash >> 32);
}

// Enters `index` under its hash, or returns false when an entry with the same name is already
// there. `nameOf` gives the name of an index, as the table holds no text. The size of `slots` must
// be a power of two for the mask to work, and one slot must be free or the loop would not end.
template <typename NameOf>
bool Insert(std::vector<std::uint64_t>& slots, std::uint64_t hash, std::uint32_t index, NameOf nameOf) {
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        std::uint64_t slot = slots[at];
        if (slot == 0) {
            // The low half holds the index plus one, so that 0 can mean an empty slot: index 0 is
            // stored as 1, index 6 as 7. The high half is the hash's own.
            slots[at] = (hash & 0xffffffff00000000ULL) | (std::uint64_t{index} + 1);
            return true;
        }
        // Equal upper halves only make a match likely; the names decide. Two different names with
        // equal halves simply go on to the next slot.
        if ((slot >> 32) == (hash >> 32) && Same(nameOf(static_cast<std::uint32_t>(slot) - 1), nameOf(index)))
            return false;
    }
}

// At least half the slots stay empty, which keeps probes short and guarantees the empty slot that
// ends them. 8 entries get 16 slots, 100 entries get 256, and no entries still get 16, so the mask
// is valid.
std::size_t SlotCount(std::size_t entries) {
    std::size_t count = 16;
    while (count < entries * 2)
        count *= 2;
    return count;
}

// Enters the first `count` names; the index of the first one listed twice, if any. Each slot is fetched some
// entries ahead: the tables run to megabytes, and a cache miss per entry waited for one at a time would cost
// more than the rest of the table.
template <typename NameOf>
std::optional<std::uint32_t> InsertAll(std::vector<std::uint64_t>& slots, std::uint32_t count,
                                       NameOf nameOf) {
    // Starts from an empty table, so indexing again after entries were added does not report the
    // old ones as duplicates.
    slots.assign(SlotCount(count), 0);
    // The hashes of the next entries, in a ring.
    constexpr std::uint32_t ahead = 16;
    std::array<std::uint64_t, ahead> hashes{};
    std::size_t mask = slots.size() - 1;
    // Entry i is hashed and its slot requested now, and it is entered 16 rounds later. The loop
    // therefore runs 16 rounds past the last entry: with 3 entries, rounds 0 to 2 hash and rounds
    // 16 to 18 insert.
    for (std::uint32_t i = 0; i < count + ahead; ++i) {
        // Must come before the hashing below, which overwrites the same place of the ring with the
        // hash of entry i. The index returned is that of the later of the two equal names, and the
        // table is then only partly filled.
        if (i >= ahead && !Insert(slots, hashes[i % ahead], i - ahead, nameOf))
            return i - ahead;
        if (i < count) {
            hashes[i % ahead] = HashOf(nameOf(i));
            __builtin_prefetch(&slots[hashes[i % ahead] & mask], 1);
        }
    }
    return std::nullopt;
}

// Follows the same probe path as Insert, so the first empty slot proves that the name was not
// entered.
template <typename NameOf>
std::optional<std::uint32_t> Lookup(const std::vector<std::uint64_t>& slots, std::string_view name,
                                    NameOf nameOf) {
    // A table that was never built has no slots, and the mask below would be computed from size 0.
    if (slots.empty())
        return std::nullopt;
    std::uint64_t hash = HashOf(name);
    std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        std::uint64_t slot = slots[at];
        if (slot == 0)
            return std::nullopt;
        if ((slot >> 32) == (hash >> 32) && Same(nameOf(static_cast<std::uint32_t>(slot) - 1), name))
            return static_cast<std::uint32_t>(slot) - 1;
    }
}

} // namespace

// A value outside the enum's names throws std::out_of_range from at() rather than reading past the
// array.
std::string_view StorageName(BundleStorage storage) {
    return StorageNames.at(static_cast<std::size_t>(storage));
}
std::string_view KindName(AssetKind kind) {
    return KindNames.at(static_cast<std::size_t>(kind));
}

// The blocks change owner but stay where they are on the heap, so views handed out by Keep remain
// valid after the move. The source forgets its position and free count; otherwise its next Keep
// would write into a block it no longer owns.
PackageManifest::TextBlocks::TextBlocks(TextBlocks&& other) noexcept
    : _blocks(std::move(other._blocks)), _next(std::exchange(other._next, nullptr)),
      _free(std::exchange(other._free, 0)), _nextBlock(std::exchange(other._nextBlock, 4096)) {}

PackageManifest::TextBlocks& PackageManifest::TextBlocks::operator=(TextBlocks&& other) noexcept {
    _blocks = std::move(other._blocks);
    _next = std::exchange(other._next, nullptr);
    _free = std::exchange(other._free, 0);
    _nextBlock = std::exchange(other._nextBlock, 4096);
    return *this;
}

// Makes room for `bytes` in one block, for callers that know the total beforehand. What was left
// of the previous block is given up, while the block itself stays, since kept texts point into it.
void PackageManifest::TextBlocks::Reserve(std::size_t bytes) {
    if (bytes <= _free)
        return;
    _blocks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    _next = _blocks.back().get();
    _free = bytes;
}

std::string_view PackageManifest::TextBlocks::Keep(std::string_view text) {
    // An empty text takes no space and comes back as a view with a null pointer.
    if (text.empty())
        return {};
    // Blocks from 4 KiB, each twice the last up to 1 MiB, for texts added one by one.
    if (text.size() > _free) {
        // A text larger than the next block gets a block of exactly its size: a first text of 5000
        // bytes takes a block of 5000, and the next block is then 8192. Since the size asked for
        // is above `_free`, Reserve does allocate here.
        Reserve(std::max(text.size(), _nextBlock));
        _nextBlock = std::min<std::size_t>(_nextBlock * 2, 1 << 20);
    }
    std::string_view kept(_next, text.size());
    std::memcpy(_next, text.data(), text.size());
    _next += text.size();
    _free -= text.size();
    return kept;
}

void PackageManifest::AddBundle(const BundleInfo& bundle) {
    Bundles.push_back({Keep(bundle.Name),
                       Keep(bundle.FileName),
                       bundle.Size,
                       Keep(bundle.Sha256),
                       bundle.Storage,
                       {Keep(bundle.Codec.Zstd), bundle.Codec.Level, bundle.Codec.FrameSize}});
}

void PackageManifest::AddPatch(const PatchInfo& patch) {
    if (!Patches.empty() && Patches.back().Bundle > patch.Bundle)
        throw std::logic_error("PackageManifest::AddPatch: patches must come in the order of their bundles");
    Patches.push_back(
        {patch.Bundle, Keep(patch.From), Keep(patch.FileName), patch.Size, Keep(patch.Sha256), patch.Plain});
}

namespace {

// Two overloads under one name, because equal_range calls the comparison with a patch on the left
// and an index on the right, and also the other way round.
std::uint32_t BundleIndexOf(const PatchInfo& patch) {
    return patch.Bundle;
}
std::uint32_t BundleIndexOf(std::uint32_t index) {
    return index;
}

} // namespace

std::span<const PatchInfo> PackageManifest::PatchesOf(const BundleInfo& bundle) const {
    // The index comes from the address, so `bundle` must be an element of this manifest's Bundles;
    // a copy of one would give a meaningless index.
    auto index = static_cast<std::uint32_t>(&bundle - Bundles.data());
    // The classic algorithm: clang's fuzzer build cannot compile libstdc++ 12's ranges.
    auto [first, last] =
        std::equal_range(Patches.begin(), Patches.end(), index, [](const auto& left, const auto& right) {
            return BundleIndexOf(left) < BundleIndexOf(right);
        });
    // With patches of the bundles 0, 2, 2 and 5, bundle 2 gets the middle two and bundle 1 an
    // empty span. The span points into Patches and is invalid once a patch is added.
    return {first, last};
}

void PackageManifest::AddAsset(const AssetInfo& asset) {
    Assets.push_back({Keep(asset.Location), asset.Kind, asset.Bundle});
}

const BundleInfo* PackageManifest::FindBundle(std::string_view name) const {
    auto found = Lookup(_bundleSlots, name, [this](std::uint32_t i) { return Bundles[i].Name; });
    return found ? &Bundles[*found] : nullptr;
}

const AssetInfo* PackageManifest::FindAsset(std::string_view location) const {
    auto found = Lookup(_assetSlots, location, [this](std::uint32_t i) { return Assets[i].Location; });
    return found ? &Assets[*found] : nullptr;
}

base::Status PackageManifest::Index() {
    auto count = static_cast<std::uint32_t>(Bundles.size());
    // Names are compared exactly, so two that differ only in case are two bundles. On a duplicate
    // the assets' table is not touched.
    if (auto twice = InsertAll(_bundleSlots, count, [this](std::uint32_t i) { return Bundles[i].Name; }))
        return base::Status::Fail(
            fmt::format("manifest: bundle \"{}\" is listed twice", Bundles[*twice].Name));
    return IndexAssets();
}

// Rebuilds the assets' table alone. ParseDocument uses it once the assets are read, as the
// bundles' table is finished by then.
base::Status PackageManifest::IndexAssets() {
    // The entries before the first of no bundle, so that the first fault in the list is the one told.
    auto count = static_cast<std::uint32_t>(
        std::find_if(Assets.begin(), Assets.end(),
                     [this](const AssetInfo& asset) { return asset.Bundle >= Bundles.size(); }) -
        Assets.begin());
    // If assets 0 and 1 share a location and asset 2 has no bundle, the duplicate is reported. If
    // asset 1 has no bundle and asset 2 repeats asset 0, only asset 1 is entered in the message,
    // as the table stops before it.
    if (auto twice = InsertAll(_assetSlots, count, [this](std::uint32_t i) { return Assets[i].Location; }))
        return base::Status::Fail(
            fmt::format("manifest: asset \"{}\" is listed twice", Assets[*twice].Location));
    if (count < Assets.size())
        return base::Status::Fail(
            fmt::format("manifest: asset \"{}\" has no bundle", Assets[count].Location));
    return {};
}

} // namespace zorvik::assets
