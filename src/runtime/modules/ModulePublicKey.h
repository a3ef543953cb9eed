#pragma once

#include <string_view>

namespace zorvik::modules {

// The PEM public key that every code module's signature is checked with, compiled in from the build's content
// settings (ZORVIK_SIGNING_PUBLIC_KEY_FILE, by default a development key generated into the build tree).
[[nodiscard]] std::string_view ModulePublicKeyPem();

} // namespace zorvik::modules
