#pragma once

#include "runtime/tasks/Cancellation.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace zorvik::tasks {

// The main-thread scheduler: counts frame time and resumes awaiting coroutines in the frame's update phase.
// There is one per process; everything here is main-thread only.
class Scheduler {
public:
    static Scheduler& Main();

    // Advances the clocks and resumes every wait that became due. Called once per frame.
    void Update(double scaledDelta, double unscaledDelta);

    [[nodiscard]] double Time(TimeKind kind) const { return kind == TimeKind::Scaled ? _scaled : _unscaled; }
    // Whether the clock of `kind` has reached `due`. Frame times are sums of deltas such as 1/60 that binary
    // floating point cannot hold exactly; a microsecond of slack keeps "after 3 s" at exactly 180 such
    // frames.
    [[nodiscard]] bool HasReached(double due, TimeKind kind) const { return Time(kind) + TimeSlack >= due; }
    static constexpr double TimeSlack = 1e-6;
    [[nodiscard]] std::uint64_t FrameCount() const { return _frame; }
    [[nodiscard]] std::size_t PendingCount() const { return _waits.size() + _timers.size(); }

    // Ends every wait with a cancellation and refuses new ones until Reset; used when the engine goes away so
    // that suspended coroutines unwind instead of leaking.
    void Shutdown();
    // Zeroes the clocks for a new engine.
    void Reset();

    struct Wait {
        std::coroutine_handle<> continuation;
        std::function<bool()> ready;
        CancellationToken token;
        // Set to true when Shutdown ends the wait; may be null.
        bool* cancelled = nullptr;
        // Receives the error when `ready` throws (the wait then resumes, to rethrow it); may be null, and
        // then the error leaves Update.
        std::exception_ptr* failure = nullptr;
    };
    // Queues a suspended coroutine; it resumes in a later Update once `ready` holds or `token` cancels.
    void Enqueue(Wait wait);
    // Runs `fire` once the clock of `kind` reaches `due`.
    void AddTimer(double due, TimeKind kind, std::function<void()> fire);
    [[nodiscard]] bool IsShuttingDown() const { return _shuttingDown; }
    [[nodiscard]] const CancellationToken& ShutdownToken() const { return _shutdownToken; }

private:
    struct Timer {
        double due;
        TimeKind kind;
        std::function<void()> fire;
    };
    void FireTimers();
    void ResumeReady();
    bool IsDue(Wait& wait);

    double _scaled = 0;
    double _unscaled = 0;
    std::uint64_t _frame = 0;
    bool _shuttingDown = false;
    CancellationSource _shutdownSource;
    CancellationToken _shutdownToken = _shutdownSource.Token();
    std::vector<Wait> _waits;
    std::vector<Timer> _timers;
};

namespace detail {

// Suspends until `ready` holds, tested in each later frame's update phase, or until the token cancels.
class WaitAwaiter {
public:
    WaitAwaiter(std::function<bool()> ready, CancellationToken token, bool checkNow)
        : _ready(std::move(ready)), _token(std::move(token)), _checkNow(checkNow) {}

    bool await_ready() const {
        return Scheduler::Main().IsShuttingDown() || _token.IsCancellationRequested() ||
               (_checkNow && _ready());
    }
    void await_suspend(std::coroutine_handle<> continuation) {
        Scheduler::Main().Enqueue({continuation, std::move(_ready), _token, &_cancelled, &_failure});
    }
    void await_resume() const {
        if (_failure)
            std::rethrow_exception(_failure);
        if (_token.IsCancellationRequested())
            throw CancelledError(_token);
        if (_cancelled || Scheduler::Main().IsShuttingDown())
            throw CancelledError(Scheduler::Main().ShutdownToken());
    }

private:
    std::function<bool()> _ready;
    CancellationToken _token;
    bool _checkNow;
    bool _cancelled = false;
    std::exception_ptr _failure;
};

} // namespace detail

// Resumes in the first update phase after the await: the next frame's when awaited in the update phase or
// between frames, this frame's when awaited earlier in the frame (in Start, Update or a singleton tick).
[[nodiscard]] detail::WaitAwaiter NextFrame(CancellationToken token = {});
// Resumes once `seconds` of frame time have passed; with a time scale of 0 a scaled delay never ends.
[[nodiscard]] detail::WaitAwaiter Delay(double seconds, TimeKind kind = TimeKind::Scaled,
                                        CancellationToken token = {});
// Goes on at once when `condition` already holds, else resumes in the first update phase in which it holds.
// Name the awaiter (or the condition) before awaiting it when the condition captures anything with a
// destructor: GCC 12 destroys a lambda temporary of a co_await expression twice when the await ends in an
// error, such as a cancellation.
//     auto done = tasks::WaitUntil([state] { return state->done; }, token);
//     co_await done;
[[nodiscard]] detail::WaitAwaiter WaitUntil(std::function<bool()> condition, CancellationToken token = {});

} // namespace zorvik::tasks
