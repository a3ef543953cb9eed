#include "runtime/engine/Input.h"

#include <algorithm>
#include <utility>

namespace engine {

bool Input::GetKeyDown(Key key) const {
    return std::find(_thisFrame.begin(), _thisFrame.end(), key) != _thisFrame.end();
}

void Input::BeginFrame() { _thisFrame = std::exchange(_pending, {}); }

} // namespace engine
