#include "runtime/tasks/Scheduler.h"

#include <utility>

namespace zorvik::tasks {

Scheduler& Scheduler::Main() {
    static Scheduler scheduler;
    return scheduler;
}

void Scheduler::Update(double scaledDelta, double unscaledDelta) {
    _scaled += scaledDelta;
    _unscaled += unscaledDelta;
    ++_frame;
    // Timers go before waits, so a time-out that cancels a token resumes the waits on it in the
    // same frame.
    FireTimers();
    ResumeReady();
}

void Scheduler::FireTimers() {
    std::vector<Timer> due;
    std::erase_if(_timers, [&](Timer& timer) {
        if (!HasReached(timer.due, timer.kind))
            return false;
        due.push_back(std::move(timer));
        return true;
    });
    // Fired only after the list is settled; a timer added by a callback is looked at in the next
    // update.
    for (auto& timer : due)
        timer.fire();
}

void Scheduler::ResumeReady() {
    // Waits queued by the continuations resumed here belong to the next frame.
    std::vector<Wait> waits = std::exchange(_waits, {});
    std::vector<Wait> due;
    for (auto& wait : waits) {
        if (IsDue(wait))
            due.push_back(std::move(wait));
        else
            _waits.push_back(std::move(wait));
    }
    for (auto& wait : due)
        wait.continuation.resume();
}

bool Scheduler::IsDue(Wait& wait) {
    // Cancellation comes first, so the condition of a cancelled wait is not called again.
    if (wait.token.IsCancellationRequested())
        return true;
    if (!wait.failure)
        return wait.ready();
    try {
        return wait.ready();
    } catch (...) {
        // A condition that throws fails the task that waits on it, not the frame.
        *wait.failure = std::current_exception();
        return true;
    }
}

void Scheduler::Enqueue(Wait wait) {
    _waits.push_back(std::move(wait));
}

void Scheduler::AddTimer(double due, TimeKind kind, std::function<void()> fire) {
    _timers.push_back({due, kind, std::move(fire)});
}

void Scheduler::Shutdown() {
    _shuttingDown = true;
    // Cancelling runs the callbacks registered on the shutdown token before any wait is resumed.
    _shutdownSource.Cancel();
    _timers.clear();
    // A continuation that awaits again while unwinding is refused at once, so this ends.
    while (!_waits.empty()) {
        std::vector<Wait> waits = std::exchange(_waits, {});
        for (auto& wait : waits) {
            // Marked before resuming, so the continuation can already see the mark when it runs.
            if (wait.cancelled)
                *wait.cancelled = true;
            wait.continuation.resume();
        }
    }
}

void Scheduler::Reset() {
    _scaled = 0;
    _unscaled = 0;
    _frame = 0;
    _shuttingDown = false;
    _timers.clear();
    // A cancelled source stays cancelled, so a new one is needed.
    _shutdownSource = CancellationSource();
    _shutdownToken = _shutdownSource.Token();
}

detail::WaitAwaiter NextFrame(CancellationToken token) {
    // Taken at the call: made in frame 7, the wait is due once the count is 8.
    std::uint64_t frame = Scheduler::Main().FrameCount();
    return {[frame] { return Scheduler::Main().FrameCount() > frame; }, std::move(token), false};
}

detail::WaitAwaiter Delay(double seconds, TimeKind kind, CancellationToken token) {
    // Fixed at the call: 2.5 seconds asked for at time 10 are due at 12.5 on the chosen clock.
    double due = Scheduler::Main().Time(kind) + seconds;
    return {[due, kind] { return Scheduler::Main().HasReached(due, kind); }, std::move(token), false};
}

detail::WaitAwaiter WaitUntil(std::function<bool()> condition, CancellationToken token) {
    return {std::move(condition), std::move(token), true};
}

} // namespace zorvik::tasks
