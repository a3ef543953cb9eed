#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/Application.h"
#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/GameObject.h"
#include "runtime/engine/Input.h"
#include "runtime/engine/MessageQueue.h"
#include "runtime/engine/Template.h"
#include "runtime/engine/Time.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace zorvik::engine {

// The world: scenes and their objects, the clock, the app settings, input, native messages and the frame.
// One engine exists at a time (the app's, or a test's); it is reached through Engine::Get() on the main
// thread. It is made and destroyed by lifetime::Runtime, which also owns the order in which the process-wide
// services around it come and go.
//
// One frame, in order: input is polled; queued native messages are delivered; new components are started;
// components update; the singleton systems tick; the update systems (web, assets) are pumped and the task
// scheduler resumes what became due; objects destroyed during the frame are removed; the front end presents.
// Between paced frames the loop waits on I/O, not on the clock: until the next frame's time or until
// FrameWake is signalled, whichever comes first, inside the idle wait of the system that owns sockets.
// An exception out of a component's hook disables that component (see Component), one out of a frame hook
// removes the hook, and one out of the front end lets the front end go and quits with status 1; each is
// logged at error level, and the frame goes on.
class Engine {
public:
    // Where a system runs within the frame.
    enum class Phase { Singletons, Update };

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    [[nodiscard]] static Engine& Get();
    [[nodiscard]] static bool Exists();

    [[nodiscard]] const engine::Time& Time() const { return _time; }
    // The frame that the next present shows: the running one while a frame runs, the next one between frames.
    [[nodiscard]] std::uint64_t FrameInProgress() const { return _time.frameCount + (_inFrame ? 0 : 1); }
    void SetTimeScale(double scale) { _time.timeScale = scale; }
    [[nodiscard]] Application& App() { return _app; }
    [[nodiscard]] engine::Input& Input() { return _input; }
    [[nodiscard]] MessageQueue& Messages() { return _messages; }
    // Posts a message to the engine that exists now, from any thread; false when there is none. Safe against
    // the engine being destroyed at the same moment: once its destruction has begun, no post reaches it.
    static bool PostToCurrent(std::string objectName, std::string operation, std::string payload);
    // From now on no post reaches this engine; the first step of tearing it down.
    void StopPosts();
    void SetFrontEnd(FrontEnd* frontEnd) { _frontEnd = frontEnd; }

    [[nodiscard]] Scene& ActiveScene() { return *_activeScene; }
    // The scene of objects marked to survive scene changes.
    [[nodiscard]] Scene& SurvivorScene() { return _survivors; }

    // A new empty object, a root of the active scene when `parent` is null.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // Creates the template's tree under `parent` (or as a root of the active scene) and awakes its components
    // once the whole tree exists. An unknown component type creates nothing and says which.
    base::Result<GameObject*> Instantiate(const Template& source, GameObject* parent = nullptr);
    // A deep copy of `original` as the last child of `parent` (a root when null).
    GameObject& Clone(const GameObject& original, GameObject* parent);
    // Replaces the active scene by `scene` (single mode): every object not marked to survive is destroyed.
    base::Status LoadScene(const SceneDesc& scene);
    void DontDestroyOnLoad(GameObject& root);

    // The first active object with this name, in the active scene and then among the survivors, or null.
    [[nodiscard]] GameObject* Find(std::string_view name);
    // Destroys at the end of the frame.
    void Destroy(GameObject& object);
    // Destroys now (OnDestroy runs within the call); the memory goes at the end of the frame.
    void DestroyImmediate(GameObject& object);

    // A hook run once per frame in its phase, in the order added; returns an id for RemoveSystem, unique in
    // the process (an id from an earlier engine names nothing in this one).
    int AddSystem(Phase phase, std::function<void()> system);
    void RemoveSystem(int id);
    [[nodiscard]] bool HasSystem(int id) const;

    using Clock = std::chrono::steady_clock;
    // How the frame loop waits between frames: until `due`, or until `wakeFd` (FrameWake's) turns readable,
    // moving the waiter's own I/O on meanwhile; it may return early, and is then called again. Without one
    // the loop waits on `wakeFd` alone. One per engine: set by the web system, whose sockets the main thread
    // owns.
    using IdleWait = std::function<void(Clock::time_point due, int wakeFd)>;
    void SetIdleWait(IdleWait wait) { _idleWait = std::move(wait); }

    // One frame with `deltaTime` seconds of unscaled time.
    void Step(double deltaTime);
    // Asks the frame loop to end after this frame with `exitCode`.
    void Quit(int exitCode = 0);
    // Runs paced frames until Quit, calls every component's OnApplicationQuit, and returns the exit code.
    int Run();
    // Calls every live component's OnApplicationQuit and returns the exit code: the end of Run, for a host
    // that steps the frames itself (a Java render loop) once Quit was asked.
    int FinishRun();

private:
    struct System {
        int id;
        Phase phase;
        std::function<void()> run;
    };

    std::unique_ptr<GameObject> Build(const ObjectDesc& desc, std::string& error);
    void Awaken(GameObject& root);
    void Attach(std::unique_ptr<GameObject> object, GameObject* parent);
    std::vector<Component*> LiveComponents(bool activeOnly);
    void DeliverMessages();
    void RunSystems(Phase phase);
    template <typename Call> void CallFrontEnd(std::string_view hook, const Call& call);
    void RemoveDestroyed();
    void WaitForFrame(Clock::time_point due);

    engine::Time _time;
    Application _app;
    engine::Input _input;
    MessageQueue _messages;
    FrontEnd* _frontEnd = nullptr;
    bool _inFrame = false;
    std::unique_ptr<Scene> _activeScene;
    Scene _survivors{"DontDestroyOnLoad"};
    std::vector<ObjectRef<GameObject>> _pendingDestroy;
    std::vector<std::unique_ptr<GameObject>> _graveyard;
    std::vector<std::unique_ptr<Scene>> _retiredScenes;
    std::vector<System> _systems;
    IdleWait _idleWait;
};

} // namespace zorvik::engine
