#pragma once

#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/base/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvik::modules {

// Checks that `bytes` are the module the signed release names at `location`: a signature binds a module's
// bytes but not its name, so without this the same signed bytes could run under another name, twice, or
// from an older release. Returns the SHA-256 of the bytes, by which a loader tells two copies apart.
[[nodiscard]] base::Result<std::string> CheckReleasedModule(const assets::trust::ReleaseStatement* release,
                                                            std::string_view location,
                                                            std::span<const std::uint8_t> bytes);

} // namespace zorvik::modules
