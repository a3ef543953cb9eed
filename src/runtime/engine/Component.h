#pragma once

#include "runtime/engine/Fields.h"
#include "runtime/engine/Object.h"

#include <memory>
#include <string>
#include <string_view>

namespace zorvik::engine {

class GameObject;

// Behaviour attached to a GameObject. The engine calls the life-cycle hooks on the main thread:
// Awake when the component is created (for a template, once the whole tree exists); OnEnable right after
// Awake when its object is active in the hierarchy, and again within the call that shows the object (or an
// ancestor) after it was hidden; Start before its first Update, Update once per frame while its object is
// active in the hierarchy, OnDestroy when it is destroyed, OnApplicationQuit when the app quits.
//
// A hook that throws does not end the frame: the frame loop logs it with the object's and the component's
// names and disables the component, which then gets no further call but OnDestroy.
class Component : public Object {
public:
    ~Component() override = default;

    [[nodiscard]] GameObject& Owner() const { return *_owner; }
    // For good: from now on only OnDestroy is called.
    void Disable() { _disabled = true; }
    [[nodiscard]] bool Disabled() const { return _disabled; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    // Reads the fields a template or scene gives; called before Awake.
    virtual void Deserialize(const Fields&) {}
    // A named message delivered by the engine (from the native side); returns false when the component has no
    // operation of that name.
    virtual bool ReceiveMessage(std::string_view /*operation*/, std::string_view /*payload*/) {
        return false;
    }
    // How the engine delivers a named message: a receiver may take the payload over (move from it), so that a
    // large one is not held twice, and then returns true. By default it hands a view to ReceiveMessage.
    virtual bool TakeMessage(std::string_view operation, std::string& payload) {
        return ReceiveMessage(operation, payload);
    }
    // A copy for a cloned object; references into the old tree are not remapped.
    [[nodiscard]] virtual std::unique_ptr<Component> Clone() const = 0;

private:
    friend class GameObject;
    friend class Engine;
    GameObject* _owner = nullptr;
    bool _awoken = false;
    bool _started = false;
    bool _disabled = false;
};

// Gives a component class its Clone through its copy constructor.
template <typename Derived, typename Base = Component> class ComponentOf : public Base {
public:
    [[nodiscard]] std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

} // namespace zorvik::engine
