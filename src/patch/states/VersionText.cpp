#include "patch/states/VersionText.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <limits>

namespace zorvik {

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed; the
// locale plays no part.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::optional<std::int32_t> ParsePart(std::string_view part) {
    part = TrimVersionText(part);
    bool negative = false;
    // The unsigned parse below accepts no sign, so one is taken off here. A second sign stays in
    // the text and makes the part fail, as in "+-5".
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
        negative = part.front() == '-';
        part.remove_prefix(1);
    }
    if (part.empty())
        return std::nullopt;
    // Parsed as a magnitude first, so that the lowest 32-bit value is accepted and everything beyond refused.
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), magnitude);
    // The end check refuses trailing text such as "1a"; a number beyond 64 bits sets the error.
    if (error != std::errc{} || end != part.data() + part.size())
        return std::nullopt;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    std::uint64_t limit = std::uint64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string_view TrimVersionText(std::string_view text) {
    constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";
    // Looping lets marks and white space come in any order; a space takes one byte off, a mark
    // three.
    while (!text.empty() && (IsSpace(text.front()) || text.starts_with(ByteOrderMark)))
        text.remove_prefix(IsSpace(text.front()) ? 1 : ByteOrderMark.size());
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> ResourceVersionFault(std::string_view version) {
    if (version.empty())
        return "is empty";
    if (version == "." || version == "..")
        return "is not a folder name";
    for (char c : version) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return "has a control character or white space";
        if (std::string_view("/\\?#%").find(c) != std::string_view::npos)
            return fmt::format("has the character '{}'", c);
    }
    return std::nullopt;
}

std::optional<DottedVersion> ParseDottedVersion(std::string_view text) {
    DottedVersion parts;
    while (true) {
        std::size_t dot = text.find('.');
        auto part = ParsePart(text.substr(0, dot));
        if (!part)
            return std::nullopt;
        parts.push_back(*part);
        if (dot == std::string_view::npos)
            return parts;
        // After a final dot the text is empty, so the next round finds an empty part and "1.2."
        // gives none.
        text.remove_prefix(dot + 1);
    }
}

int CompareDottedVersions(const DottedVersion& a, const DottedVersion& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // With 1.2 against 1.2.1 the third round compares 0 with 1 and returns -1.
        std::int32_t left = i < a.size() ? a[i] : 0;
        std::int32_t right = i < b.size() ? b[i] : 0;
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

} // namespace zorvik
