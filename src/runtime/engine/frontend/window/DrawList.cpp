/*
 * Flattens the object tree into meshes and labels to draw, plus the rectangles a pointer can hit.
 * Take runs one Walker over the active scene and then the survivors, parents before children, so a
 * later entry lies over an earlier one. Canvas-group state and the nearest button travel down by
 * value, so what one branch sets does not reach its siblings. ButtonAt reads the collected targets
 * from the back, which relies on that same order.
 */
#include "runtime/engine/frontend/window/DrawList.h"

#include "runtime/engine/Engine.h"
#include "runtime/engine/graphics/MeshRebuild.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/RectTransform.h"

#include <cmath>

namespace zorvik::engine::frontend {

namespace {

struct Walker {
    float centreX;
    float centreY;
    DrawList list;

    // What the canvas groups on the path so far allow.
    struct Groups {
        // The product of the alphas on the path: a group of 0.5 inside another of 0.5 draws at
        // 0.25.
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };

    void Walk(const GameObject& object, Groups groups, Button* button) {
        if (!object.ActiveSelf() || object.IsDestroyed())
            return;
        // Groups are folded in before anything is drawn, so a group also governs its own object's
        // image, wherever it stands among the components.
        for (const auto& component : object.Components())
            if (const auto* group = dynamic_cast<const CanvasGroup*>(component.get());
                group && !group->IsDestroyed()) {
                groups.alpha *= group->alpha;
                groups.interactable = groups.interactable && group->interactable;
                groups.blocksRaycasts = groups.blocksRaycasts && group->blocksRaycasts;
            }
        // Written as a negation so that a NaN alpha also ends the walk here.
        if (!(groups.alpha > 0))
            return;
        // From here down this button replaces the inherited one, so a click on a child image
        // reaches the nearest button above it.
        if (Button* own = object.GetComponent<Button>())
            button = own;
        const ScreenRect rect = RectOf(object);
        const bool hasArea = rect.width > 0 && rect.height > 0;
        bool targeted = false;
        for (const auto& component : object.Components()) {
            if (component->IsDestroyed())
                continue;
            if (const auto* image = dynamic_cast<const Image*>(component.get())) {
                if (!hasArea)
                    continue;
                // Passes the object's own button, not the inherited `button`: an image on a child
                // of a button carries null.
                AddImage(*image, rect, groups.alpha, object.GetComponent<Button>());
                targeted = true;
            } else if (const auto* text = dynamic_cast<const Text*>(component.get());
                       text && !text->GetText().empty()) {
                AddLabel(*text, rect, groups.alpha);
            }
        }
        // One target per object, however many images it has; a text alone adds none. It is pushed
        // before the children's targets so that they are found first. A group that is not
        // interactable still stops the pointer, while one that does not block raycasts lets it
        // through.
        if (hasArea && (targeted || object.GetComponent<Button>()))
            list.targets.push_back(
                {rect, button, groups.interactable && groups.blocksRaycasts, !groups.blocksRaycasts});
        for (std::size_t i = 0; i < object.ChildCount(); ++i)
            Walk(object.Child(i), groups, button);
    }

    // Without a RectTransform the size is 0, so images are skipped and a text is placed at a
    // point. With a centre of (640, 360), an object at x 10.4, y 100, z 20 and sized 101 x 50
    // lands at (600, 215).
    ScreenRect RectOf(const GameObject& object) const {
        const Vector3 position = object.WorldPosition();
        const auto* rect = object.GetComponent<RectTransform>();
        const float width = rect ? rect->width : 0;
        const float height = rect ? rect->height : 0;
        return {std::round(centreX + position.x - width / 2),
                std::round(centreY - (position.y + position.z) - height / 2), width, height};
    }

    void AddImage(const Image& image, ScreenRect rect, float alpha, const Button* button) {
        // A filled image is cut from the right: 200 wide at a fill of 0.25 gives a mesh 50 wide.
        // The hit target keeps the full rectangle.
        const float width =
            image.GetType() == Image::Type::Filled ? rect.width * image.FillAmount() : rect.width;
        if (!(width > 0))
            return;
        // The mesh is built in world orientation (y up), as mesh effects expect, then turned onto the screen.
        const Rect world{rect.x - centreX, centreY - (rect.y + rect.height), width, rect.height};
        // `world` starts at its lower edge because y runs up: (600, 215) sized 101 x 50 around a
        // centre of (640, 360) becomes (-40, 95).
        UIMesh mesh = RebuildMesh(image, world);
        DrawList::Item item;
        item.kind = DrawList::Item::Kind::Mesh;
        for (UIVertex vertex : mesh.vertices) {
            // Whole pixels: a layer that drifts by a fraction of a pixel per frame changes the picture only
            // when it has moved a pixel.
            vertex.position = {std::round(centreX + vertex.position.x),
                               std::round(centreY - vertex.position.y), 0};
            vertex.color.a =
                static_cast<std::uint8_t>(std::lround(static_cast<float>(vertex.color.a) * alpha));
            item.mesh.vertices.push_back(vertex);
        }
        // The vertices were copied one for one and in order, so the indices still fit them.
        item.mesh.indices = std::move(mesh.indices);
        item.button = button;
        list.items.push_back(std::move(item));
    }

    void AddLabel(const Text& text, ScreenRect rect, float alpha) {
        Color color = text.GetColor();
        color.a *= alpha;
        DrawList::Item item;
        item.kind = DrawList::Item::Kind::Label;
        item.label = {text.GetText(), text.FontSize(),     Color32::FromColor(color),
                      rect,           text.GetAlignment(), &text};
        list.items.push_back(std::move(item));
    }
};

} // namespace

DrawList DrawList::Take(Engine& engine, float referenceWidth, float referenceHeight) {
    Walker walker{referenceWidth / 2, referenceHeight / 2, {}};
    for (Scene* scene : {&engine.ActiveScene(), &engine.SurvivorScene()})
        for (std::size_t i = 0; i < scene->RootCount(); ++i)
            walker.Walk(scene->Root(i), {}, nullptr);
    return std::move(walker.list);
}

Button* DrawList::ButtonAt(float x, float y) const {
    for (auto target = targets.rbegin(); target != targets.rend(); ++target) {
        if (target->passesThrough || !target->rect.Contains(x, y))
            continue;
        // The first target that stops the pointer decides, even if the answer is null; the search
        // does not go on to a button beneath.
        return target->takesInput ? target->button.Get() : nullptr;
    }
    return nullptr;
}

} // namespace zorvik::engine::frontend
