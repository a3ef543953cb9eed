#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// White space (a line break included) removed from both ends of a version file's text, and a UTF-8
// byte-order mark that an editor put at its start.
[[nodiscard]] std::string_view TrimVersionText(std::string_view text);

// Why a trimmed resource version cannot be used, or none when it can: it names the package's folder on the
// server and in the cache, so it must be a plain folder name that stays one path element of an address (no
// "/", "\\", control character, white space, "?", "#" or "%"; not "." or "..").
[[nodiscard]] std::optional<std::string> ResourceVersionFault(std::string_view version);

// A version of one or more decimal parts separated by "."; each part may carry white space around it and a
// leading sign, so a line break at the end of a version file is accepted.
using DottedVersion = std::vector<std::int32_t>;

// The parts of `text`, or none when a part (an empty one included) is not a 32-bit integer.
[[nodiscard]] std::optional<DottedVersion> ParseDottedVersion(std::string_view text);

// Negative, zero or positive as `a` is below, equal to or above `b`, part by part from the left as numbers;
// a missing part counts as 0, so 1.2 equals 1.2.0.
[[nodiscard]] int CompareDottedVersions(const DottedVersion& a, const DottedVersion& b);

} // namespace zorvik
