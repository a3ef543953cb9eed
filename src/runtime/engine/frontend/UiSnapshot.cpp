/*
 * Reads the scene tree into a flat picture of what a text front end can show. Walk() goes down
 * from each root, skips hidden subtrees, and sorts what it meets into dialogs and plain lines.
 * Once an object counts as a dialog, Dialog() gathers its whole subtree and the walk goes no
 * deeper there. The order of the walk is the order of the results, and TerminalScreen draws the
 * last dialog in front.
 */
#include "runtime/engine/frontend/UiSnapshot.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/Text.h"

#include <algorithm>

namespace zorvik::engine::frontend {

namespace {

// Looks at this object alone; a hidden parent hides its children because the callers stop
// descending there.
bool Shown(const GameObject& object) {
    if (!object.ActiveSelf() || object.IsDestroyed())
        return false;
    const CanvasGroup* group = object.GetComponent<CanvasGroup>();
    return !group || group->alpha > 0;
}

// A button on a direct child is what makes a dialog. Hidden children count too, so a dialog may
// end up with no buttons in its view.
bool IsDialog(const GameObject& object) {
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        if (object.Child(i).GetComponent<Button>())
            return true;
    return false;
}

// The object's own text wins even when empty; otherwise the first non-empty text found depth first
// among the shown children.
std::string FirstText(const GameObject& object) {
    if (const Text* text = object.GetComponent<Text>())
        return text->GetText();
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        if (const GameObject& child = object.Child(i); Shown(child))
            if (std::string label = FirstText(child); !label.empty())
                return label;
    return {};
}

// Stops at buttons, whose labels are read by FirstText() instead, and puts a line break between
// texts but not before the first.
void CollectContent(const GameObject& object, std::string& content) {
    if (object.GetComponent<Button>())
        return;
    if (const Text* text = object.GetComponent<Text>(); text && !text->GetText().empty()) {
        if (!content.empty())
            content += '\n';
        content += text->GetText();
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        if (const GameObject& child = object.Child(i); Shown(child))
            CollectContent(child, content);
}

UiDialogView Dialog(const GameObject& object) {
    UiDialogView dialog;
    // The object's address serves as its identity; the texts are held as strings.
    dialog.id = &object;
    if (const Text* text = object.GetComponent<Text>())
        dialog.content = text->GetText();
    for (std::size_t i = 0; i < object.ChildCount(); ++i) {
        const GameObject& child = object.Child(i);
        if (!Shown(child))
            continue;
        if (Button* button = child.GetComponent<Button>())
            dialog.buttons.push_back({button, button, FirstText(child), button->Role(),
                                      child.LocalPosition().x, GroupsAllowInput(child)});
        else
            CollectContent(child, dialog.content);
    }
    // Left to right on screen, whatever their order in the tree; buttons at the same x keep their
    // tree order.
    std::stable_sort(dialog.buttons.begin(), dialog.buttons.end(),
                     [](const UiButtonView& a, const UiButtonView& b) { return a.x < b.x; });
    return dialog;
}

void Walk(const GameObject& object, UiSnapshot& snapshot) {
    if (!Shown(object))
        return;
    // Tested before the components, so a dialog's texts do not also show up as lines. A dialog
    // nested in another adds its texts to the outer one.
    if (IsDialog(object)) {
        snapshot.dialogs.push_back(Dialog(object));
        return;
    }
    for (const auto& component : object.Components()) {
        if (component->IsDestroyed())
            continue;
        // Text marked decorative is left out, and an image becomes a bar when its type is Filled.
        if (const auto* text = dynamic_cast<const Text*>(component.get()); text && !text->Decorative())
            snapshot.lines.push_back({UiLineView::Kind::Text, text, text->GetText(), 0, text->Live()});
        else if (const auto* image = dynamic_cast<const Image*>(component.get());
                 image && image->GetType() == Image::Type::Filled)
            snapshot.lines.push_back({UiLineView::Kind::Bar, image, {}, image->FillAmount()});
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        Walk(object.Child(i), snapshot);
}

} // namespace

// The first match wins when several buttons share a role. The pointer leads into the buttons
// vector, so it lasts no longer than the view, and changing the vector may invalidate it.
const UiButtonView* UiDialogView::ButtonWithRole(const std::string& role) const {
    for (const UiButtonView& button : buttons)
        if (button.role == role)
            return &button;
    return nullptr;
}

UiSnapshot UiSnapshot::Take(Engine& engine) {
    UiSnapshot snapshot;
    // The survivor scene comes second, so its dialogs land in front of those of the active scene.
    for (Scene* scene : {&engine.ActiveScene(), &engine.SurvivorScene()})
        for (std::size_t i = 0; i < scene->RootCount(); ++i)
            Walk(scene->Root(i), snapshot);
    return snapshot;
}

} // namespace zorvik::engine::frontend
