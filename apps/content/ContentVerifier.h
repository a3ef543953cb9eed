#pragma once

#include "runtime/base/Result.h"

#include <filesystem>
#include <string>

namespace content {

// Checks a build's output: in every package folder of the server and built-in layouts, the version file, the
// manifest against its hash file, every bundle file present against the manifest's size and SHA-256 (every
// bundle must be on the server), and every module signature inside the bundles against `publicKeyPem`.
// Stops at the first fault and names it; `checked` counts the files checked.
[[nodiscard]] base::Status VerifyContent(const std::filesystem::path& out, const std::string& publicKeyPem,
                                         std::size_t& checked);

} // namespace content
