/*
 * Keeps the macro in one source file; callers see a function.
 */
#include "runtime/assets/ContentLimits.h"

namespace zorvik::assets {

std::uint64_t ManifestSizeLimit() {
    return ZORVIK_MANIFEST_LIMIT;
}

} // namespace zorvik::assets
