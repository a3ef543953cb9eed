#pragma once

#include "runtime/base/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A module list ("AOTDLLList", "HotUpdateDLLList"): a JSON array of the raw-file locations of modules.
// Lists are content from the server and are not signed, so their size is bounded: a few dozen modules is
// what a game has, far below these limits.
namespace zorvik::module_list {

inline constexpr std::size_t ByteLimit = 64 * 1024;
inline constexpr std::size_t EntryLimit = 1024;

// The locations in `text`, or why it is not a module list (its error text is the system's log wording).
[[nodiscard]] base::Result<std::vector<std::string>> Parse(std::string_view text);

} // namespace zorvik::module_list
