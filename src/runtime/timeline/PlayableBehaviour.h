#pragma once

#include "runtime/timeline/FrameInfo.h"
#include "runtime/timeline/Playable.h"

namespace zorvik::engine {
class Object;
}

namespace zorvik::timeline {

// The script of a playable. Copied when a playable is made from a template, so a behaviour must be copyable.
class PlayableBehaviour {
public:
    virtual ~PlayableBehaviour() = default;

    // Called once per evaluated frame for a playable that drives an output; `playerData` is the output's
    // target, null when it has none or it was destroyed.
    virtual void ProcessFrame(Playable /*playable*/, const FrameInfo& /*info*/,
                              engine::Object* /*playerData*/) {}
};

} // namespace zorvik::timeline
