// What the frame loop costs when nothing happens: one event send, one machine tick, one idle frame.
#include "runtime/engine/Engine.h"
#include "runtime/kit/EventBus.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/kit/StateMachine.h"
#include "runtime/lifetime/Runtime.h"
#include "runtime/tasks/Scheduler.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace zorvik {

namespace {

struct Tick : kit::IEventMessage {
    int value = 0;
};

class Idle : public kit::IStateNode {
public:
    tasks::Task<> OnCreate(kit::StateMachine*) override { co_return; }
    tasks::Task<> OnEnter() override { co_return; }
    tasks::Task<> OnUpdate() override { co_return; }
    tasks::Task<> OnExit() override { co_return; }
};

class Other : public Idle {};

class Ticker : public kit::SingletonInstance<Ticker>, public kit::ISingleton {
public:
    tasks::Task<> OnCreate(std::any) override { co_return; }
    tasks::Task<> OnUpdate() override {
        machine.Update();
        co_return;
    }
    tasks::Task<> OnDestroy() override { co_return; }
    kit::StateMachine machine{this};
};

class Spinner : public engine::ComponentOf<Spinner> {
public:
    void Update() override { benchmark::DoNotOptimize(++frames); }
    int frames = 0;
};

// The bus with the patch window's eight listeners on other classes and one on the sent class.
void BM_EventSend(benchmark::State& state) {
    lifetime::Runtime runtime;
    kit::EventBus::Initialize();
    {
        kit::EventGroup group;
        int heard = 0;
        group.AddListener<Tick>(
            [&](const kit::IEventMessage& message) { heard += static_cast<const Tick&>(message).value; });
        for (int i = 0; i < 8; ++i)
            group.AddListener<kit::IEventMessage>([](const kit::IEventMessage&) {});
        Tick tick;
        tick.value = 1;
        for (auto _ : state)
            kit::EventBus::SendMessage(tick);
        benchmark::DoNotOptimize(heard);
    }
}
BENCHMARK(BM_EventSend);

void BM_MachineTick(benchmark::State& state) {
    lifetime::Runtime runtime;
    kit::StateMachine machine(nullptr);
    machine.AddNode(std::make_unique<Idle>());
    machine.AddNode(std::make_unique<Other>());
    machine.Run<Idle>();
    for (auto _ : state)
        machine.Update();
}
BENCHMARK(BM_MachineTick);

// A frame of the launcher at rest: the singleton manager ticking a machine, a few idle components, no waits.
void BM_IdleFrame(benchmark::State& state) {
    lifetime::Runtime runtime(lifetime::Runtime::Start::WithKit);
    engine::Engine& engine = runtime.Engine();
    Ticker* ticker = kit::SingletonManager::CreateSingleton<Ticker>();
    ticker->machine.AddNode(std::make_unique<Idle>());
    ticker->machine.Run<Idle>();
    engine::GameObject& root = engine.CreateObject("PatchWindow");
    for (int i = 0; i < 16; ++i)
        engine.CreateObject("Element", &root).AddComponent<Spinner>();
    for (auto _ : state)
        engine.Step(1.0 / 60);
}
BENCHMARK(BM_IdleFrame);

} // namespace

} // namespace zorvik

BENCHMARK_MAIN();
