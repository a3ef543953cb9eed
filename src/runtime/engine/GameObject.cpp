/*
 * Keeps the object tree and runs the hooks that adding a component or showing an object sets off.
 * Ownership moves by unique_ptr between a parent's child list and a scene's root list, and the
 * back pointers change with it: AddChild clears the scene and AddRoot clears the parent, so the
 * scene is found by climbing to the root. Hooks may change the tree while it is being walked, so
 * state is checked again after each one.
 */
#include "runtime/engine/GameObject.h"

#include "runtime/engine/ComponentCall.h"

#include <algorithm>
#include <stdexcept>

namespace zorvik::engine {

namespace {

// Matches by address, since names may repeat, and throws before the list is changed.
template <typename List> std::unique_ptr<GameObject> TakeOut(List& list, const GameObject& item) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == &item; });
    if (it == list.end())
        throw std::logic_error("object is not in this list: " + item.Name());
    // Moved out first, because erasing a slot that still owns the object would destroy it.
    std::unique_ptr<GameObject> taken = std::move(*it);
    list.erase(it);
    return taken;
}

} // namespace

GameObject::GameObject(std::string name) : _name(std::move(name)) {}

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* object = this; object; object = object->_parent)
        if (!object->_active)
            return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (_active == active)
        return;
    _active = active;
    // Showing a child of a hidden parent calls nothing yet; its OnEnable comes when the parent is
    // shown and EnableShown reaches it. Hiding calls no hook here.
    if (active && _awakeOnAdd && ActiveInHierarchy())
        EnableShown();
}

void GameObject::Awaken(Component& component) {
    component._awoken = true;
    if (!CallComponent(component, "Awake", [&] { component.Awake(); }))
        return;
    // Awake may have destroyed the component or hidden its owner, so both are checked only now.
    if (!component.IsDestroyed() && component.Owner().ActiveInHierarchy())
        CallComponent(component, "OnEnable", [&] { component.OnEnable(); });
}

void GameObject::EnableShown() {
    // A hook may add components or children; those are enabled as they are added, not by this walk.
    std::vector<ObjectRef<Component>> components;
    for (auto& component : _components)
        if (component->_awoken)
            components.emplace_back(component.get());
    std::vector<ObjectRef<GameObject>> children;
    for (auto& child : _children)
        children.emplace_back(child.get());
    // Each reference is resolved at its turn, as an earlier hook may have destroyed a component or
    // hidden this object.
    for (auto& ref : components)
        if (Component* component = ref.Get(); component && !component->Disabled() && ActiveInHierarchy())
            CallComponent(*component, "OnEnable", [&] { component->OnEnable(); });
    for (auto& ref : children)
        if (GameObject* child = ref.Get(); child && child->_active && child->ActiveInHierarchy())
            child->EnableShown();
}

Scene* GameObject::OwnerScene() const {
    const GameObject* root = this;
    while (root->_parent)
        root = root->_parent;
    return root->_scene;
}

// The object must have a parent or be a scene's root; a detached one has no list to search.
std::size_t GameObject::SiblingIndex() const {
    const auto& list = _parent ? _parent->_children : _scene->_roots;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this)
            return i;
    throw std::logic_error("object is not among its siblings: " + _name);
}

GameObject& GameObject::AddChild(std::unique_ptr<GameObject> child) {
    child->_parent = this;
    child->_scene = nullptr;
    _children.push_back(std::move(child));
    return *_children.back();
}

std::unique_ptr<GameObject> GameObject::DetachChild(GameObject& child) {
    auto taken = TakeOut(_children, child);
    taken->_parent = nullptr;
    return taken;
}

void GameObject::SetAsLastSibling() {
    auto& list = _parent ? _parent->_children : _scene->_roots;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == this; });
    // The others keep their order: moving B in [A, B, C] gives [A, C, B].
    std::rotate(it, it + 1, list.end());
}

// Skipping destroyed children lets a replacement of the same name be found before the old one is
// removed.
GameObject* GameObject::FindChild(std::string_view name) const {
    for (const auto& child : _children)
        if (child->_name == name && !child->IsDestroyed())
            return child.get();
    return nullptr;
}

// For "A/B" the first pass finds A and leaves "B"; the second finds no slash, takes "B" and
// empties the path. A missing step ends the loop with null.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* node = this;
    while (node && !path.empty()) {
        std::size_t slash = path.find('/');
        node = node->FindChild(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path never leaves this object and gives null.
    return const_cast<GameObject*>(node == this ? nullptr : node);
}

Vector3 GameObject::WorldPosition() const {
    return _parent ? _parent->WorldPosition() + _localPosition : _localPosition;
}

// Stores the offset from the parent: world x 15 under a parent at 10 becomes local 5.
void GameObject::SetWorldPosition(Vector3 position) {
    _localPosition = _parent ? position - _parent->WorldPosition() : position;
}

Component& GameObject::AddComponent(std::unique_ptr<Component> component) {
    component->_owner = this;
    _components.push_back(std::move(component));
    // Refers to the component itself, not its slot, so it stays valid if Awake adds more
    // components and the vector grows.
    Component& added = *_components.back();
    if (_awakeOnAdd)
        Awaken(added);
    return added;
}

GameObject& Scene::AddRoot(std::unique_ptr<GameObject> root) {
    root->_parent = nullptr;
    root->_scene = this;
    _roots.push_back(std::move(root));
    return *_roots.back();
}

std::unique_ptr<GameObject> Scene::DetachRoot(GameObject& root) {
    auto taken = TakeOut(_roots, root);
    taken->_scene = nullptr;
    return taken;
}

} // namespace zorvik::engine
