#pragma once

#include "runtime/engine/Object.h"
#include "runtime/engine/graphics/UIVertex.h"
#include "runtime/engine/ui/Button.h"
#include "runtime/engine/ui/Text.h"

#include <string>
#include <vector>

namespace zorvik::engine {
class Engine;
}

namespace zorvik::engine::frontend {

// A rectangle on the screen of the reference resolution: origin at the top left, y growing downwards.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;

    [[nodiscard]] bool Contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What a window draws for one frame, in draw order (later items on top), and where a pointer can land.
//
// The world is seen by a camera centred on the origin: x runs to the right, y up, and the forward axis z up
// the screen as well (as a camera looking down on the world sees it), so an object moving forward, as a
// BhvBackgroundScroller layer does, moves up the screen. A UI element's rectangle is its RectTransform's size
// centred on its object's position.
struct DrawList {
    // An element's mesh in screen coordinates, its colours already times the canvas-group alpha above it.
    struct Mesh {
        std::vector<UIVertex> vertices;
        std::vector<int> indices;
        friend bool operator==(const Mesh&, const Mesh&) = default;
    };
    // A text laid out in `rect`: its lines centred vertically, each aligned as the element says.
    struct Label {
        std::string text;
        int fontSize = 0;
        Color32 color;
        ScreenRect rect;
        Text::Alignment alignment = Text::Alignment::Center;
        // The element it shows, the same from frame to frame.
        const Text* source = nullptr;
        friend bool operator==(const Label&, const Label&) = default;
    };
    struct Item {
        enum class Kind { Mesh, Label };
        Kind kind = Kind::Mesh;
        Mesh mesh;
        Label label;
        // The button whose own image the mesh is (it shows the button's hover and pressed states), else null.
        const Button* button = nullptr;
        friend bool operator==(const Item&, const Item&) = default;
    };
    // An area a pointer stops at: a shown image with an area, or a button's own rectangle.
    struct HitTarget {
        ScreenRect rect;
        // The button on the target's object or nearest above it; null when the target belongs to none.
        ObjectRef<Button> button;
        // Every canvas group above lets pointers through to it (it blocks raycasts and is interactable).
        bool takesInput = true;
        // Some canvas group above does not block raycasts: pointers pass through it to what lies below.
        bool passesThrough = false;
    };

    std::vector<Item> items;
    std::vector<HitTarget> targets;

    // Two lists draw the same picture.
    [[nodiscard]] bool SamePicture(const DrawList& other) const { return items == other.items; }

    // Walks the active scene and then the survivors, shown objects only; a subtree whose canvas-group alpha
    // comes to 0 is not drawn and cannot be hit. Meshes go through the element's mesh effects.
    [[nodiscard]] static DrawList Take(Engine& engine, float referenceWidth, float referenceHeight);

    // The button a click at (x, y) reaches: the topmost target there that stops pointers, if its button takes
    // input; null when nothing does (a box above a button keeps the click from it).
    [[nodiscard]] Button* ButtonAt(float x, float y) const;
};

} // namespace zorvik::engine::frontend
