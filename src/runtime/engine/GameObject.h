#pragma once

#include "runtime/engine/Component.h"
#include "runtime/engine/Math.h"
#include "runtime/engine/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::engine {

class Scene;

// A node of a scene: a name, an active flag, a local position, components, and children in draw order (the
// last child is drawn on top). A GameObject owns its children and components; a Scene owns its roots.
class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    [[nodiscard]] bool ActiveSelf() const { return _active; }
    [[nodiscard]] bool ActiveInHierarchy() const;
    // Showing an object of the running world calls OnEnable of the components it shows, within the call.
    void SetActive(bool active);

    [[nodiscard]] GameObject* Parent() const { return _parent; }
    [[nodiscard]] Scene* OwnerScene() const;
    [[nodiscard]] std::size_t ChildCount() const { return _children.size(); }
    [[nodiscard]] GameObject& Child(std::size_t index) const { return *_children.at(index); }
    [[nodiscard]] std::size_t SiblingIndex() const;
    // Adds `child` as the last child and returns it.
    GameObject& AddChild(std::unique_ptr<GameObject> child);
    // Takes a child out of this object; the caller owns it.
    std::unique_ptr<GameObject> DetachChild(GameObject& child);
    // Moves this object to the end of its parent's children (or of its scene's roots), so it is drawn on top.
    void SetAsLastSibling();

    // The direct child with this name, or null.
    [[nodiscard]] GameObject* FindChild(std::string_view name) const;
    // The descendant at a slash-separated path ("UIWindow/Slider/txt_tips"), active or not, or null.
    [[nodiscard]] GameObject* Find(std::string_view path) const;

    [[nodiscard]] Vector3 LocalPosition() const { return _localPosition; }
    void SetLocalPosition(Vector3 position) { _localPosition = position; }
    [[nodiscard]] Vector3 WorldPosition() const;
    void SetWorldPosition(Vector3 position);

    // Adds a component; it is awoken at once when the object is already part of the running world.
    Component& AddComponent(std::unique_ptr<Component> component);
    template <typename T, typename... Args> T& AddComponent(Args&&... args) {
        return static_cast<T&>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    template <typename T> [[nodiscard]] T* GetComponent() const {
        for (const auto& component : _components)
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && !typed->IsDestroyed())
                return typed;
        return nullptr;
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

private:
    friend class Engine;
    friend class Scene;

    // Awakes a component added to the running world, and enables it when its object is shown.
    static void Awaken(Component& component);
    // OnEnable of every awoken component in the shown part of this subtree.
    void EnableShown();

    std::string _name;
    bool _active = true;
    bool _awakeOnAdd = false;
    Vector3 _localPosition;
    GameObject* _parent = nullptr;
    Scene* _scene = nullptr;
    std::vector<std::unique_ptr<GameObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
};

// A set of root objects. The engine has the active scene and a scene for objects that survive scene changes.
class Scene {
public:
    explicit Scene(std::string name) : _name(std::move(name)) {}

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] std::size_t RootCount() const { return _roots.size(); }
    [[nodiscard]] GameObject& Root(std::size_t index) const { return *_roots.at(index); }
    GameObject& AddRoot(std::unique_ptr<GameObject> root);
    std::unique_ptr<GameObject> DetachRoot(GameObject& root);

private:
    friend class GameObject;
    std::string _name;
    std::vector<std::unique_ptr<GameObject>> _roots;
};

} // namespace zorvik::engine
