#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/FrontEnd.h"

#include <memory>

namespace zorvik {

// The launcher's window where the program has one (zorvik-launcher does; the library an app hosts does not,
// its host draws): whether a display is named, and the window titled zorvik-launcher, or why it cannot open.
[[nodiscard]] bool LauncherDisplayNamed();
[[nodiscard]] base::Result<std::unique_ptr<engine::FrontEnd>> OpenLauncherWindow();

} // namespace zorvik
