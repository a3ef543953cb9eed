/*
 * Answers key queries from lists that BeginFrame replaces whole: a key queued after that call
 * shows up at the next one and lasts until the one after.
 */
#include "runtime/engine/Input.h"

#include <algorithm>
#include <utility>

namespace zorvik::engine {

bool Input::GetKeyDown(Key key) const {
    return std::find(_thisFrame.begin(), _thisFrame.end(), key) != _thisFrame.end();
}

bool Input::GetKeyUp(Key key) const {
    return std::find(_releasedThisFrame.begin(), _releasedThisFrame.end(), key) != _releasedThisFrame.end();
}

void Input::BeginFrame() {
    _thisFrame = std::exchange(_pending, {});
    _releasedThisFrame = std::exchange(_pendingReleases, {});
}

} // namespace zorvik::engine
