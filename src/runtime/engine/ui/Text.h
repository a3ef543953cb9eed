#pragma once

#include "runtime/engine/ui/Graphic.h"

#include <string>

namespace zorvik::engine {

// A UI text element. Template fields: "text", "color", "fontSize" (pixels of the reference resolution,
// default 24), "alignment" ("Left", "Center" or "Right" within its rectangle, default "Center"; the lines
// are always centred vertically), "decorative" (default false): a heading or caption that belongs to the
// look rather than to what is going on, which a window draws and the text front ends leave out, and "live"
// (default false): a figure that runs on by itself, such as a transfer speed, which the window and the
// terminal show and the headless front end does not print (its lines tell what happened, not how fast).
class Text : public ComponentOf<Text, Graphic> {
public:
    enum class Alignment { Left, Center, Right };

    [[nodiscard]] const std::string& GetText() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    [[nodiscard]] int FontSize() const { return _fontSize; }
    void SetFontSize(int size) { _fontSize = size; }
    [[nodiscard]] Alignment GetAlignment() const { return _alignment; }
    void SetAlignment(Alignment alignment) { _alignment = alignment; }
    [[nodiscard]] bool Decorative() const { return _decorative; }
    [[nodiscard]] bool Live() const { return _live; }
    void SetLive(bool live) { _live = live; }

    void Deserialize(const Fields& fields) override;

private:
    std::string _text;
    int _fontSize = 24;
    Alignment _alignment = Alignment::Center;
    bool _decorative = false;
    bool _live = false;
};

} // namespace zorvik::engine
