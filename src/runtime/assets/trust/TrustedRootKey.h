#pragma once

#include "runtime/assets/trust/Ed25519PublicKey.h"

namespace zorvik::assets::trust {

// The root key compiled into the app (ZORVIK_ROOT_PUBLIC_KEY_FILE, by default a development key generated
// into the build tree). A built-in key that does not parse is a broken build: it throws.
[[nodiscard]] const Ed25519PublicKey& TrustedRootKey();

} // namespace zorvik::assets::trust
