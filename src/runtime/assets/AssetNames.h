#pragma once

#include "runtime/base/Result.h"

#include <string_view>

namespace zorvik::assets {

// Names that come from manifests and content sources end up in paths; these checks keep them inside the
// folder they are meant for. `what` names the kind of name in the error text.

// A single path element: not empty, no "/" or "\", not "." or "..", no control character.
[[nodiscard]] base::Status CheckFileName(std::string_view what, std::string_view name);
// An asset location or source-relative path: "/"-separated file names, not absolute.
[[nodiscard]] base::Status CheckRelativePath(std::string_view what, std::string_view path);

} // namespace zorvik::assets
