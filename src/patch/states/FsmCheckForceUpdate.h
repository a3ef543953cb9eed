#pragma once

#include "patch/states/PatchStateNode.h"

#include <cstdint>
#include <string>

namespace zorvik {

// Stops the patch flow for good when the server's forced-update file names a version at or above the
// installed app's; the window then tells the user to install a newer app.
class FsmCheckForceUpdate : public PatchStateNode {
public:
    tasks::Task<> OnEnter() override;

    // Fetches and judges the forced-update file (host mode only). A file that cannot be had or is not a
    // version means no forced update.
    tasks::Task<> CheckVersion();
    // The plain sum of the parts of a dotted version; throws std::invalid_argument when a part is not an
    // integer. Not the forced-update decision, which compares part by part: a sum ranks 1.2.0 below 1.1.7.
    [[nodiscard]] std::int32_t GetTotalVersionNum(const std::string& versionString) const;

private:
    bool _needForceUpdate = false;
};

} // namespace zorvik
