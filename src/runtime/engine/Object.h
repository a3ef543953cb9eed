#pragma once

#include <memory>

namespace zorvik::engine {

// Base of everything the engine can destroy (objects and components). A destroyed object still answers
// IsDestroyed() until its memory goes at the end of the frame; ObjectRef answers it for as long as it lives.
class Object {
public:
    Object() = default;
    Object(const Object&) : Object() {}
    // Copies nothing, so assigning an object to itself is harmless.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { *_alive = false; }

    [[nodiscard]] bool IsDestroyed() const { return !*_alive || _destroyed; }

protected:
    void MarkDestroyed() { _destroyed = true; }

private:
    template <typename T> friend class ObjectRef;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _destroyed = false;
};

// A reference that knows when its target has been destroyed: Get() is null from then on.
template <typename T> class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(T* target) : _target(target), _alive(target ? target->_alive : nullptr) {}

    [[nodiscard]] T* Get() const { return IsAlive() ? _target : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return IsAlive(); }

private:
    [[nodiscard]] bool IsAlive() const { return _target && _alive && *_alive && !_target->IsDestroyed(); }
    T* _target = nullptr;
    std::shared_ptr<bool> _alive;
};

} // namespace zorvik::engine
