#include "runtime/engine/ui/Image.h"

#include "runtime/base/Log.h"
#include "runtime/engine/ui/UiFields.h"

#include <algorithm>
#include <cmath>

namespace zorvik::engine {

void Image::SetFillAmount(float amount) {
    // NaN is handled first because std::clamp would hand it back unchanged.
    _fillAmount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void Image::Deserialize(const Fields& fields) {
    std::string type = fields.Text("type", "Simple");
    if (type == "Filled")
        _type = Type::Filled;
    else if (type == "Simple")
        _type = Type::Simple;
    else
        base::Log::Warning(fmt::format("Image: unknown type \"{}\", drawn as a simple image", type));
    // A missing "fillAmount" resets to full, whereas a missing colour keeps the current one.
    SetFillAmount(float(fields.Number("fillAmount", 1)));
    _color = ReadColor(fields, "color", _color);
}

} // namespace zorvik::engine
