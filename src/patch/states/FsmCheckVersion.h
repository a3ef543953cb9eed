#pragma once

#include "patch/states/PatchStateNode.h"

#include <string>

namespace zorvik {

// Finds the resource version, from the server's version file in host mode or from the app's built-in one
// otherwise, and stores it in PublicData::Version before the package is touched.
class FsmCheckVersion : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;

    // Stores the resource version, trimmed of white space and a byte-order mark; false when none could be
    // had (no complete 2xx answer, or a text that cannot name a folder), after the failure was logged and the
    // user told.
    tasks::Task<bool> CheckVersion();

    // Appended to the built-in files folder's path when the version file is read locally.
    std::string VersionFileName = "/VERSION.txt";
};

} // namespace zorvik
