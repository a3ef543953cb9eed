#include "runtime/assets/AssetNames.h"

#include "runtime/base/LogText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>

namespace zorvik::assets {

namespace {

base::Status Refuse(std::string_view what, std::string_view name, std::string_view why) {
    // Names come from outside: only a prefix of one goes into the error text.
    std::string shown;
    for (char c : base::ShortPrefix(name))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return base::Status::Fail(fmt::format("{} \"{}\" {}", what, shown, why));
}

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// Why `part`, one element of `name`, is unusable; empty when it is fine.
std::string_view ElementFault(std::string_view part) {
    if (part.empty())
        return "has an empty path element";
    if (part == "..")
        return "leaves its folder (\"..\")";
    if (part == ".")
        return "has a \".\" path element";
    for (char c : part) {
        if (IsControl(c))
            return "has a control character";
        if (c == '\\')
            return "has a backslash";
    }
    return {};
}

// Characters never allowed in a name; '/' only in a file name. Manifests carry 100,000s of names, so the
// common case is one table lookup per character.
constexpr std::array<bool, 256> Forbidden(bool slash) {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[static_cast<std::size_t>(c)] = true;
    table[0x7f] = table['\\'] = true;
    table['/'] = slash;
    return table;
}
constexpr auto ForbiddenInFileName = Forbidden(true);
constexpr auto ForbiddenInPath = Forbidden(false);

bool IsDots(std::string_view part) {
    return part == "." || part == "..";
}

// Whether any byte of `word` is below 0x20, is 0x7f, '\\' or (with `slash`) '/': eight characters a step.
bool HasForbiddenByte(std::uint64_t word, bool slash) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    auto equals = [&](std::uint8_t c) {
        std::uint64_t x = word ^ (ones * c);
        return (x - ones) & ~x & highs;
    };
    std::uint64_t below = (word - ones * 0x20) & ~word & highs;
    return below | equals(0x7f) | equals('\\') | (slash ? equals('/') : 0);
}

// Sixteen characters side by side (GCC and Clang vector types).
using Lanes = std::uint8_t __attribute__((vector_size(16)));

Lanes LoadLanes(const char* at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

// Whether any lane of a comparison's result is set.
template <typename Mask> bool AnyLane(Mask lanes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

bool HasForbiddenLanes(const char* at, bool slash) {
    Lanes lanes = LoadLanes(at);
    auto forbidden = (lanes < 0x20) | (lanes == 0x7f) | (lanes == '\\');
    if (slash)
        forbidden |= lanes == '/';
    return AnyLane(forbidden);
}

bool HasForbidden(std::string_view text, bool slash) {
    const auto& table = slash ? ForbiddenInFileName : ForbiddenInPath;
    if (text.size() < 8) {
        bool forbidden = false;
        for (char c : text)
            forbidden |= table[static_cast<unsigned char>(c)];
        return forbidden;
    }
    // No early way out: names are short, and the steps are then taken side by side. The last step ends with
    // the text, overlapping the one before.
    if (text.size() < 16) {
        std::uint64_t first, last;
        std::memcpy(&first, text.data(), 8);
        std::memcpy(&last, text.data() + text.size() - 8, 8);
        return HasForbiddenByte(first, slash) || HasForbiddenByte(last, slash);
    }
    bool forbidden = HasForbiddenLanes(text.data() + text.size() - 16, slash);
    for (std::size_t i = 0; i + 16 < text.size(); i += 16)
        forbidden |= HasForbiddenLanes(text.data() + i, slash);
    return forbidden;
}

bool PlainFileName(std::string_view name) {
    return !name.empty() && !IsDots(name) && !HasForbidden(name, true);
}

// The high bit of each byte of `word` equal to `c`; a byte just above a match may be marked too, never one
// that matches left out.
std::uint64_t Matches(std::uint64_t word, std::uint8_t c) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    std::uint64_t x = word ^ (ones * c);
    return (x - ones) & ~x & 0x8080808080808080ULL;
}

struct PathScan {
    bool Forbidden = false;
    // A '/' or a '.' may follow a '/' or the start: the only ways to an empty, "." or ".." element, which are
    // then looked for element by element.
    bool Odd = false;
};

// The sixteen characters after `at` beside the sixteen from `at`, whose '/'s they follow.
void ScanLanes(const char* at, PathScan& scan) {
    Lanes before = LoadLanes(at);
    Lanes after = LoadLanes(at + 1);
    auto forbidden = [](Lanes lanes) { return (lanes < 0x20) | (lanes == 0x7f) | (lanes == '\\'); };
    scan.Forbidden |= AnyLane(forbidden(before) | forbidden(after));
    scan.Odd |= AnyLane((before == '/') & ((after == '/') | (after == '.')));
}

// One pass over a path of at least 17 characters, sixteen a step; the last step ends with the path,
// overlapping the one before.
PathScan ScanLongPath(std::string_view path) {
    PathScan scan;
    scan.Odd = path[0] == '.' || path[0] == '/';
    std::size_t at = 0;
    for (; at + 17 <= path.size(); at += 16)
        ScanLanes(path.data() + at, scan);
    if (at < path.size())
        ScanLanes(path.data() + path.size() - 17, scan);
    return scan;
}

// One pass over a path, eight characters a step (sixteen for long ones).
PathScan ScanPath(std::string_view path) {
    if (path.size() >= 17)
        return ScanLongPath(path);
    static_assert(std::endian::native == std::endian::little, "the words hold the characters in order");
    PathScan scan;
    std::uint64_t afterSlash = 0x80; // the start counts as a '/'
    std::size_t i = 0;
    for (; i + 8 <= path.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, path.data() + i, 8);
        scan.Forbidden |= HasForbiddenByte(word, false);
        std::uint64_t slash = Matches(word, '/');
        scan.Odd |= (((slash << 8) | afterSlash) & (slash | Matches(word, '.'))) != 0;
        afterSlash = slash >> 56;
    }
    for (bool slash = afterSlash != 0; i < path.size(); ++i) {
        char c = path[i];
        scan.Forbidden |= ForbiddenInPath[static_cast<unsigned char>(c)];
        scan.Odd |= slash && (c == '/' || c == '.');
        slash = c == '/';
    }
    return scan;
}

bool PlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    PathScan scan = ScanPath(path);
    if (scan.Forbidden || !scan.Odd)
        return !scan.Forbidden;
    // Empty, "." and ".." elements.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        std::size_t length = (end == std::string_view::npos ? path.size() : end) - start;
        if (length == 0 || (length <= 2 && IsDots(path.substr(start, length))))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
    return true;
}

} // namespace

base::Status CheckFileName(std::string_view what, std::string_view name) {
    if (PlainFileName(name))
        return {};
    if (name.empty())
        return base::Status::Fail(fmt::format("{} is empty", what));
    if (name.find('/') != std::string_view::npos)
        return Refuse(what, name, "has a path separator");
    if (auto fault = ElementFault(name); !fault.empty())
        return Refuse(what, name, fault);
    return {};
}

base::Status CheckRelativePath(std::string_view what, std::string_view path) {
    if (PlainRelativePath(path))
        return {};
    if (path.empty())
        return base::Status::Fail(fmt::format("{} is empty", what));
    if (path.front() == '/')
        return Refuse(what, path, "is an absolute path");
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (auto fault = ElementFault(part); !fault.empty())
            return Refuse(what, path, fault);
        if (end == std::string_view::npos)
            return {};
        start = end + 1;
    }
}

} // namespace zorvik::assets
