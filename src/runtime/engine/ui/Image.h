#pragma once

#include "runtime/engine/ui/Graphic.h"

namespace zorvik::engine {

// A UI image. A filled image is drawn as a fraction (fill amount 0 to 1) of its length, as a progress bar's
// fill is; a simple one is drawn whole. Template fields: "type" ("Simple" or "Filled"), "fillAmount",
// "color".
class Image : public ComponentOf<Image, Graphic> {
public:
    enum class Type { Simple, Filled };

    [[nodiscard]] Type GetType() const { return _type; }
    void SetType(Type type) { _type = type; }
    [[nodiscard]] float FillAmount() const { return _fillAmount; }
    // Clamped to 0..1; a NaN (a division of two zero counts) reads as empty.
    void SetFillAmount(float amount);

    void Deserialize(const Fields& fields) override;

private:
    Type _type = Type::Simple;
    float _fillAmount = 1;
};

} // namespace zorvik::engine
