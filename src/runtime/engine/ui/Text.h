#pragma once

#include "runtime/engine/ui/Graphic.h"

#include <string>

namespace engine {

// A UI text element. Template fields: "text", "color".
class Text : public ComponentOf<Text, Graphic> {
public:
    [[nodiscard]] const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }

    void Deserialize(const Fields& fields) override;

private:
    std::string _text;
};

} // namespace engine
