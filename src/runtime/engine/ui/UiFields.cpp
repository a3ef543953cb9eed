#include "runtime/engine/ui/UiFields.h"

namespace zorvik::engine {

Color ReadColor(const Fields& fields, const std::string& name, Color fallback) {
    std::vector<double> channels = fields.Numbers(name);
    // Three numbers mean an opaque colour: [1, 0, 0] becomes [1, 0, 0, 1].
    if (channels.size() == 3)
        channels.push_back(1);
    if (channels.size() != 4)
        return fallback;
    return {float(channels[0]), float(channels[1]), float(channels[2]), float(channels[3])};
}

} // namespace zorvik::engine
