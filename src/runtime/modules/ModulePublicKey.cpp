#include "runtime/modules/ModulePublicKey.h"

#include "generated/ContentKeys.h"

namespace zorvik::modules {

std::string_view ModulePublicKeyPem() {
    return zorvik::SigningPublicKeyPem;
}

} // namespace zorvik::modules
