#include "runtime/engine/Engine.h"

#include "runtime/base/Log.h"
#include "runtime/engine/ComponentCall.h"
#include "runtime/engine/ComponentRegistry.h"
#include "runtime/engine/FrameWake.h"
#include "runtime/tasks/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>

namespace zorvik::engine {

namespace {

Engine* current = nullptr;
int nextSystemId = 1;

// The queue that other threads post to, apart from `current` (main thread only): a post holds the lock for
// its whole push, and an engine takes its queue out under the same lock before it tears anything down.
std::mutex postMutex;
MessageQueue* postTarget = nullptr;

// Visits a parent before its children. The count is read again at each step, so a visitor may
// append children; one that removed a child would shift the rest and skip an object.
template <typename Visit> void ForEachObject(GameObject& object, const Visit& visit) {
    visit(object);
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        ForEachObject(object.Child(i), visit);
}

template <typename Visit> void ForEachObject(Scene& scene, const Visit& visit) {
    for (std::size_t i = 0; i < scene.RootCount(); ++i)
        ForEachObject(scene.Root(i), visit);
}

} // namespace

Engine::Engine() : _activeScene(std::make_unique<Scene>("Untitled")) {
    if (current)
        throw std::logic_error("only one engine may exist at a time");
    current = this;
    // A wake left by an earlier engine's work (or by frames stepped by hand, which never wait) is not this
    // engine's: its first wait between frames must not end on it.
    FrameWake::Consume();
    std::lock_guard lock(postMutex);
    postTarget = &_messages;
}

Engine::~Engine() {
    StopPosts();
    for (Scene* scene : {_activeScene.get(), &_survivors})
        while (scene->RootCount() > 0)
            DestroyImmediate(scene->Root(scene->RootCount() - 1));
    _graveyard.clear();
    _systems.clear();
    current = nullptr;
}

void Engine::StopPosts() {
    std::lock_guard lock(postMutex);
    if (postTarget == &_messages)
        postTarget = nullptr;
}

Engine& Engine::Get() {
    if (!current)
        throw std::logic_error("no engine exists");
    return *current;
}

bool Engine::Exists() {
    return current != nullptr;
}

bool Engine::PostToCurrent(std::string objectName, std::string operation, std::string payload) {
    std::lock_guard lock(postMutex);
    if (!postTarget)
        return false;
    postTarget->Post(std::move(objectName), std::move(operation), std::move(payload));
    return true;
}

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    auto object = std::make_unique<GameObject>(std::move(name));
    // Components added to this object from now on awake at once. Build and Clone leave the flag
    // alone until Awaken sets it for the whole tree.
    object->_awakeOnAdd = true;
    GameObject& created = *object;
    Attach(std::move(object), parent);
    return created;
}

// Makes the tree depth first without waking anything. On an unknown type at any depth, `error` is
// set there, each level above returns null, and the partial tree is freed by its owners without an
// Awake or OnDestroy having run.
std::unique_ptr<GameObject> Engine::Build(const ObjectDesc& desc, std::string& error) {
    auto object = std::make_unique<GameObject>(desc.name);
    object->_active = desc.active;
    object->_localPosition = desc.position;
    for (const auto& componentDesc : desc.components) {
        auto component = ComponentRegistry::Instance().Create(componentDesc.type);
        if (!component) {
            error = fmt::format("unknown component type \"{}\" on \"{}\"", componentDesc.type, desc.name);
            return nullptr;
        }
        // The component gets its owner before Deserialize, and goes straight into the list because
        // AddComponent could wake it before the tree is complete.
        component->_owner = object.get();
        component->Deserialize(componentDesc.fields);
        object->_components.push_back(std::move(component));
    }
    for (const auto& childDesc : desc.children) {
        auto child = Build(childDesc, error);
        if (!child)
            return nullptr;
        object->AddChild(std::move(child));
    }
    return object;
}

// Wakes the tree from a list gathered beforehand. All objects get _awakeOnAdd first, so a
// component that some Awake adds to the tree is awoken by AddComponent and needs no place in this
// list. The refs cover components that are gone by their turn, and the _awoken test those that a
// nested call already woke.
void Engine::Awaken(GameObject& root) {
    std::vector<ObjectRef<Component>> components;
    ForEachObject(root, [&](GameObject& object) {
        object._awakeOnAdd = true;
        for (auto& component : object._components)
            components.emplace_back(component.get());
    });
    for (auto& ref : components)
        if (Component* component = ref.Get(); component && !component->_awoken)
            GameObject::Awaken(*component);
}

void Engine::Attach(std::unique_ptr<GameObject> object, GameObject* parent) {
    if (parent)
        parent->AddChild(std::move(object));
    else
        _activeScene->AddRoot(std::move(object));
}

base::Result<GameObject*> Engine::Instantiate(const Template& source, GameObject* parent) {
    std::string error;
    auto object = Build(source.root, error);
    if (!object)
        return base::Result<GameObject*>::Fail(fmt::format("{}: {}", source.name, error));
    GameObject* created = object.get();
    // Attached before waking, so that Awake can reach its parents and scene, and OnEnable is
    // decided with inactive ancestors counted.
    Attach(std::move(object), parent);
    Awaken(*created);
    return created;
}

GameObject& Engine::Clone(const GameObject& original, GameObject* parent) {
    // The lambda takes itself as its first argument in order to recurse.
    auto copy = [](const auto& self, const GameObject& from) -> std::unique_ptr<GameObject> {
        auto object = std::make_unique<GameObject>(from._name);
        object->_active = from._active;
        object->_localPosition = from._localPosition;
        for (const auto& component : from._components) {
            auto cloned = component->Clone();
            cloned->_owner = object.get();
            // Clone may carry over the flags of a component that has already run; cleared, they
            // let the copy have its own Awake and Start.
            cloned->_awoken = false;
            cloned->_started = false;
            object->_components.push_back(std::move(cloned));
        }
        for (const auto& child : from._children)
            object->AddChild(self(self, *child));
        return object;
    };
    // The copy is complete before it is attached, so cloning an object under itself does not copy
    // the copy.
    auto object = copy(copy, original);
    GameObject& created = *object;
    Attach(std::move(object), parent);
    Awaken(created);
    return created;
}

base::Status Engine::LoadScene(const SceneDesc& scene) {
    std::vector<std::unique_ptr<GameObject>> roots;
    for (const auto& desc : scene.objects) {
        std::string error;
        auto root = Build(desc, error);
        if (!root)
            return base::Status::Fail(fmt::format("{}: {}", scene.name, error));
        roots.push_back(std::move(root));
    }
    while (_activeScene->RootCount() > 0)
        DestroyImmediate(_activeScene->Root(_activeScene->RootCount() - 1));
    auto next = std::make_unique<Scene>(scene.name);
    // The old scene object may still be walked by this frame's loops; keep it until the frame ends.
    std::swap(next, _activeScene);
    _retiredScenes.push_back(std::move(next));
    std::vector<GameObject*> created;
    created.reserve(roots.size());
    for (auto& root : roots)
        created.push_back(&_activeScene->AddRoot(std::move(root)));
    for (GameObject* root : created)
        Awaken(*root);
    return {};
}

void Engine::DontDestroyOnLoad(GameObject& root) {
    Scene* scene = root.OwnerScene();
    // Only a root can move, and its children go with it. A child, a detached object and one that
    // already survives are left as they are.
    if (root.Parent() || scene == &_survivors || !scene)
        return;
    _survivors.AddRoot(scene->DetachRoot(root));
}

GameObject* Engine::Find(std::string_view name) {
    GameObject* found = nullptr;
    for (Scene* scene : {_activeScene.get(), &_survivors}) {
        ForEachObject(*scene, [&](GameObject& object) {
            // The walk cannot stop early, so the `!found` test keeps the first match, parents
            // before children, from being overwritten by later ones.
            if (!found && object._name == name && !object.IsDestroyed() && object.ActiveInHierarchy())
                found = &object;
        });
        if (found)
            return found;
    }
    return nullptr;
}

void Engine::Destroy(GameObject& object) {
    // Queuing an object twice does no harm: the second time its ref is empty or DestroyImmediate
    // returns at its first check.
    _pendingDestroy.emplace_back(&object);
}

void Engine::DestroyImmediate(GameObject& object) {
    // Also ends a nested call, when an OnDestroy destroys an object of the tree that is already
    // going.
    if (object.IsDestroyed())
        return;
    // The whole tree is marked before any OnDestroy runs, so that a hook which destroys or reparents part of
    // the tree cannot make the walk skip an object.
    std::vector<Component*> dying;
    ForEachObject(object, [&](GameObject& node) {
        node.MarkDestroyed();
        for (auto& component : node._components)
            if (!component->IsDestroyed()) {
                component->MarkDestroyed();
                // A component that never had its Awake gets no OnDestroy either.
                if (component->_awoken)
                    dying.push_back(component.get());
            }
    });
    // Disabled components too: what they set up (listeners, handles) must still be let go.
    for (Component* component : dying)
        CallComponent(*component, "OnDestroy", [&] { component->OnDestroy(); });
    // The parent is read only now because a hook may have moved the object. Ownership passes to
    // the graveyard, so references held by callers and running loops outlive this call.
    if (object._parent)
        _graveyard.push_back(object._parent->DetachChild(object));
    else if (Scene* scene = object.OwnerScene())
        _graveyard.push_back(scene->DetachRoot(object));
}

int Engine::AddSystem(Phase phase, std::function<void()> system) {
    _systems.push_back({nextSystemId, phase, std::move(system)});
    return nextSystemId++;
}

void Engine::RemoveSystem(int id) {
    std::erase_if(_systems, [id](const System& system) { return system.id == id; });
}

bool Engine::HasSystem(int id) const {
    return std::any_of(_systems.begin(), _systems.end(),
                       [id](const System& system) { return system.id == id; });
}

// Returns a snapshot, so hooks may add or remove objects while a caller walks it. Callers test
// IsDestroyed again before each call, since an earlier hook in the same walk may have destroyed a
// later component.
std::vector<Component*> Engine::LiveComponents(bool activeOnly) {
    std::vector<Component*> components;
    for (Scene* scene : {_activeScene.get(), &_survivors})
        ForEachObject(*scene, [&](GameObject& object) {
            if (activeOnly && !object.ActiveInHierarchy())
                return;
            for (auto& component : object._components)
                if (component->_awoken && !component->IsDestroyed())
                    components.push_back(component.get());
        });
    return components;
}

void Engine::DeliverMessages() {
    std::size_t dropped = 0;
    auto messages = _messages.TakeAll(&dropped);
    if (dropped > 0)
        base::Log::Warning(
            fmt::format("{} messages for named objects were dropped while no frame ran: the queue "
                        "keeps at most {} messages and {} MiB of text",
                        dropped, _messages.Bounds().messages, _messages.Bounds().bytes >> 20));
    for (auto& message : messages) {
        GameObject* target = Find(message.objectName);
        bool delivered = false;
        if (target)
            for (std::size_t i = 0; i < target->_components.size() && !delivered; ++i) {
                Component& component = *target->_components[i];
                if (component.IsDestroyed() || component.Disabled())
                    continue;
                // A receiver that threw had the message; it is reported, not reported missing as well.
                bool threw = !CallComponent(component, "ReceiveMessage", [&] {
                    delivered = component.TakeMessage(message.operation, message.payload);
                });
                delivered = delivered || threw;
            }
        if (!delivered)
            base::Log::Warning(
                fmt::format("Message '{}' for '{}' has no receiver", message.operation, message.objectName));
        // A large payload goes as soon as it was delivered, not with the whole batch.
        std::string().swap(message.payload);
    }
}

void Engine::RunSystems(Phase phase) {
    // Hooks run from a copy, since one may add or remove systems while it runs. One added to the
    // phase now running first runs in the next frame.
    std::vector<System> systems;
    for (const auto& system : _systems)
        if (system.phase == phase)
            systems.push_back(system);
    for (auto& system : systems) {
        // An earlier hook in this pass may have removed this one, which the copy would not show.
        if (!HasSystem(system.id))
            continue;
        try {
            system.run();
        } catch (...) {
            // A hook that failed once would fail every frame: it is removed, and the frame goes on.
            base::Log::Error(
                fmt::format("frame hook {} threw: {}; it is removed", system.id, CurrentExceptionText()));
            RemoveSystem(system.id);
        }
    }
}

void Engine::RemoveDestroyed() {
    // The queue is swapped out first, so a Destroy called from an OnDestroy hook lands in the
    // fresh queue and is handled at the end of the next frame.
    for (auto& ref : std::exchange(_pendingDestroy, {}))
        if (GameObject* object = ref.Get())
            DestroyImmediate(*object);
    // Memory is freed only here, after the frame's component loops, which may still hold pointers
    // to what was destroyed.
    _graveyard.clear();
    _retiredScenes.clear();
}

void Engine::Step(double deltaTime) {
    _time.unscaledDeltaTime = deltaTime;
    // With a time scale of 0.5, a step of 0.02 s advances game time by 0.01 s; a scale of 0 stops
    // it while unscaled time runs on.
    _time.deltaTime = deltaTime * _time.timeScale;
    _time.unscaledTime += _time.unscaledDeltaTime;
    _time.time += _time.deltaTime;
    ++_time.frameCount;
    _inFrame = true;
    // A frame that throws has still ended.
    struct FrameEnd {
        bool& inFrame;
        ~FrameEnd() { inFrame = false; }
    } frameEnd{_inFrame};

    CallFrontEnd("PollInput", [this] { _frontEnd->PollInput(*this); });
    _input.BeginFrame();
    DeliverMessages();
    for (Component* component : LiveComponents(true))
        if (!component->IsDestroyed() && !component->Disabled() && !component->_started) {
            // Set before the call, so a Start that throws is not called again even if the
            // component is later enabled.
            component->_started = true;
            CallComponent(*component, "Start", [component] { component->Start(); });
        }
    // A component created by another's Start (Boot's Start makes the patch window) starts in the next frame,
    // and must not update before it has started.
    for (Component* component : LiveComponents(true))
        if (!component->IsDestroyed() && !component->Disabled() && component->_started &&
            component->Owner().ActiveInHierarchy())
            CallComponent(*component, "Update", [component] { component->Update(); });
    RunSystems(Phase::Singletons);
    RunSystems(Phase::Update);
    tasks::Scheduler::Main().Update(_time.deltaTime, _time.unscaledDeltaTime);
    RemoveDestroyed();
    CallFrontEnd("Present", [this] { _frontEnd->Present(*this); });
}

template <typename Call> void Engine::CallFrontEnd(std::string_view hook, const Call& call) {
    if (!_frontEnd)
        return;
    try {
        call();
    } catch (...) {
        // Nobody could see the app or answer it any more: it is let go, and the app quits the normal way.
        base::Log::Error(fmt::format("front end {} threw: {}; the app quits", hook, CurrentExceptionText()));
        // After a failed PollInput the rest of the frame still runs, and Present is skipped
        // because the pointer is null.
        _frontEnd = nullptr;
        Quit(1);
    }
}

void Engine::Quit(int exitCode) {
    // The first request wins: Quit(1) after Quit(0) leaves the exit code at 0.
    if (_app.quitRequested)
        return;
    _app.quitRequested = true;
    _app.exitCode = exitCode;
}

int Engine::Run() {
    auto previous = Clock::now();
    while (!_app.quitRequested) {
        auto frameStart = Clock::now();
        // A long stall (a debugger, a suspended process) must not look like a huge step of game time.
        double delta = std::min(std::chrono::duration<double>(frameStart - previous).count(), 1.0 / 3.0);
        previous = frameStart;
        Step(delta);
        if (_app.quitRequested)
            break;
        int rate = _app.targetFrameRate > 0 ? _app.targetFrameRate : 60;
        WaitForFrame(frameStart +
                     std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate)));
    }
    return FinishRun();
}

void Engine::WaitForFrame(Clock::time_point due) {
    // Waits round up to whole milliseconds (what poll takes), so a frame starts at most a millisecond late
    // and the loop never spins on a remainder below one.
    while (!FrameWake::Consume()) {
        auto now = Clock::now();
        if (now >= due)
            return;
        if (_idleWait) {
            _idleWait(due, FrameWake::Fd());
            continue;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        pollfd wake{FrameWake::Fd(), POLLIN, 0};
        poll(&wake, 1, static_cast<int>(left.count()));
    }
}

int Engine::FinishRun() {
    // Components on inactive objects are told as well; disabled ones are not.
    for (Component* component : LiveComponents(false))
        if (!component->IsDestroyed() && !component->Disabled())
            CallComponent(*component, "OnApplicationQuit", [component] { component->OnApplicationQuit(); });
    return _app.exitCode;
}

} // namespace zorvik::engine
