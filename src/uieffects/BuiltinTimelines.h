#pragma once

#include <string_view>

namespace zorvik {

// The sample timeline that fades a message box in over a quarter of a second (content/timelines), compiled
// in.
extern const std::string_view MessageBoxFadeInJson;

} // namespace zorvik
