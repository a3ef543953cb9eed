#pragma once

#include "runtime/engine/ui/Color.h"
#include "runtime/timeline/PlayableBehaviour.h"

namespace zorvik {

// The value of one image-colour clip.
class ImageColorBehaviour : public timeline::PlayableBehaviour {
public:
    engine::Color color{0, 0, 0, 0};
};

} // namespace zorvik
