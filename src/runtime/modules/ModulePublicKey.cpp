/*
 * Hands out the signing public key from the generated content keys.
 */
#include "runtime/modules/ModulePublicKey.h"

#include "generated/ContentKeys.h"

namespace modules {

std::string_view ModulePublicKeyPem() {
    return zorvik::SigningPublicKeyPem;
}

} // namespace modules
