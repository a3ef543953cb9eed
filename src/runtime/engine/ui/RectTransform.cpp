#include "runtime/engine/ui/RectTransform.h"

#include "runtime/base/Log.h"

#include <cmath>
#include <fmt/format.h>

namespace zorvik::engine {

void RectTransform::Deserialize(const Fields& fields) {
    // A missing "size" is no error and leaves the size as it is.
    if (!fields.Has("size"))
        return;
    const std::vector<double> size = fields.Numbers("size");
    if (size.size() != 2 || !std::isfinite(size[0]) || !std::isfinite(size[1]) || size[0] < 0 ||
        size[1] < 0) {
        base::Log::Warning(
            "RectTransform: \"size\" needs two finite numbers of 0 or more; the element has no area");
        return;
    }
    // Set only after both numbers passed, so one bad number never leaves half a new size.
    width = float(size[0]);
    height = float(size[1]);
}

} // namespace zorvik::engine
