#pragma once

#include "runtime/assets/ContentLimits.h"
#include "runtime/base/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A module list ("AOTDLLList", "HotUpdateDLLList"): a JSON array of the raw-file locations of modules.
// Lists are content from the server and are not signed, so their size is bounded (assets/ContentLimits.h).
namespace zorvik::module_list {

inline constexpr std::size_t ByteLimit = assets::ModuleListByteLimit;
inline constexpr std::size_t EntryLimit = assets::ModuleListEntryLimit;

// The locations in `text`, or why it is not a module list (its error text is the system's log wording).
[[nodiscard]] base::Result<std::vector<std::string>> Parse(std::string_view text);

} // namespace zorvik::module_list
