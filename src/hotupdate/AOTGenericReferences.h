#pragma once

#include "runtime/engine/Component.h"

#include <string>
#include <vector>

namespace zorvik {

// Produced with the game's build: the ahead-of-time modules whose metadata the downloaded code needs, by
// their file names on this platform in bytewise order. Nothing reads it at run time.
class AOTGenericReferences : public engine::ComponentOf<AOTGenericReferences> {
public:
    static const std::vector<std::string> PatchedAOTAssemblyList;

    // Keeps generic instantiations the downloaded code uses in the app; here there are none to keep.
    void RefMethods() {}
};

} // namespace zorvik
