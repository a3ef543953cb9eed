#pragma once

#include "runtime/timeline/ClipCaps.h"

namespace zorvik::timeline {

// Implemented by clip assets: says what the timeline may do with clips of the kind.
class IClipAsset {
public:
    virtual ~IClipAsset() = default;
    [[nodiscard]] virtual ClipCaps ClipCapabilities() const = 0;
};

} // namespace zorvik::timeline
