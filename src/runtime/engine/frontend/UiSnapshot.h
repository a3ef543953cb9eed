#pragma once

#include "runtime/engine/Object.h"
#include "runtime/engine/ui/Button.h"

#include <string>
#include <vector>

namespace zorvik::engine {
class Engine;
}

namespace zorvik::engine::frontend {

// A shown button of a dialog.
struct UiButtonView {
    ObjectRef<Button> button;
    const Button* id = nullptr;
    std::string label;
    std::string role;
    float x = 0;
    // Every canvas group above it is interactable and blocks raycasts, so a click or key reaches it. Not part
    // of what the button shows: a box that becomes clickable while it fades in is still the same box.
    bool clickable = true;

    friend bool operator==(const UiButtonView& a, const UiButtonView& b) {
        return a.id == b.id && a.label == b.label && a.role == b.role && a.x == b.x;
    }
};

// A dialog: an active object with buttons among its direct children. Its content is the text of its other
// Text elements, one per line.
struct UiDialogView {
    const GameObject* id = nullptr;
    std::string content;
    // The shown buttons, left to right by local x.
    std::vector<UiButtonView> buttons;

    [[nodiscard]] const UiButtonView* ButtonWithRole(const std::string& role) const;
    friend bool operator==(const UiDialogView&, const UiDialogView&) = default;
};

// A line outside the dialogs: a text (not a decorative one), or a filled image drawn as a bar.
struct UiLineView {
    enum class Kind { Text, Bar };
    Kind kind = Kind::Text;
    const void* id = nullptr;
    std::string text;
    float fill = 0;
    // A text that runs on by itself (a transfer speed): shown, but not a line of the headless record.
    bool live = false;

    friend bool operator==(const UiLineView&, const UiLineView&) = default;
};

// What the UI of the running world shows, in draw order: the dialogs from bottom to top.
struct UiSnapshot {
    std::vector<UiLineView> lines;
    std::vector<UiDialogView> dialogs;

    [[nodiscard]] const UiDialogView* Top() const { return dialogs.empty() ? nullptr : &dialogs.back(); }
    friend bool operator==(const UiSnapshot&, const UiSnapshot&) = default;

    // Walks the active scene and then the survivors, active objects only; a canvas group of alpha 0 hides its
    // subtree.
    [[nodiscard]] static UiSnapshot Take(Engine& engine);
};

} // namespace zorvik::engine::frontend
