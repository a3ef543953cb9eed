#include "runtime/engine/ui/Text.h"

#include "runtime/base/Log.h"
#include "runtime/engine/ui/UiFields.h"

#include <fmt/format.h>

namespace zorvik::engine {

namespace {

constexpr double MaxFontSize = 512;

} // namespace

void Text::Deserialize(const Fields& fields) {
    _text = fields.Text("text");
    _color = ReadColor(fields, "color", _color);
    const double size = fields.Number("fontSize", _fontSize);
    if (size >= 1 && size <= MaxFontSize)
        _fontSize = int(size);
    else
        base::Log::Warning(fmt::format("Text: \"fontSize\" {} is not from 1 to {}; {} is used", size,
                                       MaxFontSize, _fontSize));
    _decorative = fields.Bool("decorative", false);
    _live = fields.Bool("live", false);
    const std::string alignment = fields.Text("alignment", "Center");
    if (alignment == "Left")
        _alignment = Alignment::Left;
    else if (alignment == "Right")
        _alignment = Alignment::Right;
    else if (alignment != "Center")
        base::Log::Warning(fmt::format("Text: unknown alignment \"{}\", centred", alignment));
}

} // namespace zorvik::engine
